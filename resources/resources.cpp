// The program's resources: the pictures (drawn by tools/art and embedded by the build), the window
// icon, the popup menu and the keyboard accelerators.
#include "kitres.h"
#include "resource.h"
#include "windows.h"

// Gathers the embedded pictures, the icon, the popup menu and the keyboard shortcuts into one
// constant table, with a second table naming the data files. Menu rows and shortcut rows carry the
// same command numbers, so a command such as CmdGoStop can come from either. Each table's count is
// computed from its array, so a new row needs no other edit here.
extern const unsigned char bitmap_IDB_BITMAP1[];
extern const std::size_t bitmap_IDB_BITMAP1_size;
extern const unsigned char bitmap_FIREWORK[];
extern const std::size_t bitmap_FIREWORK_size;
extern const KitIconData quillbrookIcon;

namespace {

// KitMenuPopup opens the submenu and KitMenuEnd closes it; the end row is included in the count,
// giving 8.
const KitMenuEntry popupMenuEntries[] = {
    {KitMenuPopup, "Popup", 0},
    {KitMenuItem, "&Go/stop", CmdGoStop},
    {KitMenuItem, "&Single step", CmdSingleStep},
    {KitMenuSeparator, nullptr, 0},
    {KitMenuItem, "&Change device...", CmdChangeDevice},
    {KitMenuSeparator, nullptr, 0},
    {KitMenuItem, "E&xit", CmdExit},
    {KitMenuEnd, nullptr, 0},
};
const KitMenuTemplate popupMenu = {sizeof popupMenuEntries / sizeof popupMenuEntries[0], popupMenuEntries};

// The two VK_RETURN rows differ only in FALT: plain Enter is go/stop, Alt+Enter switches full
// screen.
const KitAccelEntry acceleratorEntries[] = {
    {FVIRTKEY | FNOINVERT, VK_ESCAPE, CmdExit},
    {FVIRTKEY | FNOINVERT, VK_F1, CmdAbout},
    {FVIRTKEY | FNOINVERT, VK_F2, CmdChangeDevice},
    {FVIRTKEY | FNOINVERT, VK_RETURN, CmdGoStop},
    {FVIRTKEY | FNOINVERT | FALT, VK_RETURN, CmdToggleFullScreen},
    {FVIRTKEY | FNOINVERT, VK_SPACE, CmdSingleStep},
    {FVIRTKEY | FNOINVERT | FALT, 'X', CmdExit},
};
const KitAccelTable accelerators = {sizeof acceleratorEntries / sizeof acceleratorEntries[0], acceleratorEntries};

}  // namespace

// Bitmaps are keyed by name with number 0, the others by number with a null name. For the menu and
// accelerators, the size covers only the header struct, not the rows it points to.
const KitResource kitResources[] = {
    {KitResBitmap, PictureName, 0, bitmap_IDB_BITMAP1, bitmap_IDB_BITMAP1_size},
    {KitResBitmap, ParticleTexture, 0, bitmap_FIREWORK, bitmap_FIREWORK_size},
    {KitResIcon, nullptr, IconResource, &quillbrookIcon, sizeof quillbrookIcon},
    {KitResMenu, nullptr, PopupMenuResource, &popupMenu, sizeof popupMenu},
    {KitResAccelerator, nullptr, AcceleratorResource, &accelerators, sizeof accelerators},
};
const std::size_t kitResourceCount = sizeof kitResources / sizeof kitResources[0];

const char* const kitDataFiles[] = {TextFileName, ModuleFileName};
const std::size_t kitDataFileCount = sizeof kitDataFiles / sizeof kitDataFiles[0];
