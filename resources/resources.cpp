// The program's resources: the pictures (drawn by tools/art and embedded by the build), the window
// icon, the popup menu and the keyboard accelerators.
#include "kitres.h"
#include "windows.h"

extern const unsigned char bitmap_IDB_BITMAP1[];
extern const std::size_t bitmap_IDB_BITMAP1_size;
extern const unsigned char bitmap_FIREWORK[];
extern const std::size_t bitmap_FIREWORK_size;
extern const KitIconData quillbrookIcon;

namespace {

const KitMenuEntry popupMenuEntries[] = {
    {KitMenuPopup, "Popup", 0},
    {KitMenuItem, "&Go/stop", 40013},
    {KitMenuItem, "&Single step", 40014},
    {KitMenuSeparator, nullptr, 0},
    {KitMenuItem, "&Change device...", 40010},
    {KitMenuSeparator, nullptr, 0},
    {KitMenuItem, "E&xit", 40001},
    {KitMenuEnd, nullptr, 0},
};
const KitMenuTemplate popupMenu = {sizeof popupMenuEntries / sizeof popupMenuEntries[0], popupMenuEntries};

const KitAccelEntry acceleratorEntries[] = {
    {FVIRTKEY | FNOINVERT, VK_ESCAPE, 40001},
    {FVIRTKEY | FNOINVERT, VK_F1, 40012},
    {FVIRTKEY | FNOINVERT, VK_F2, 40010},
    {FVIRTKEY | FNOINVERT, VK_RETURN, 40013},
    {FVIRTKEY | FNOINVERT | FALT, VK_RETURN, 40011},
    {FVIRTKEY | FNOINVERT, VK_SPACE, 40014},
    {FVIRTKEY | FNOINVERT | FALT, 'X', 40001},
};
const KitAccelTable accelerators = {sizeof acceleratorEntries / sizeof acceleratorEntries[0], acceleratorEntries};

}  // namespace

const KitResource kitResources[] = {
    {KitResBitmap, "IDB_BITMAP1", 0, bitmap_IDB_BITMAP1, bitmap_IDB_BITMAP1_size},
    {KitResBitmap, "FIREWORK.BMP", 0, bitmap_FIREWORK, bitmap_FIREWORK_size},
    {KitResIcon, nullptr, 101, &quillbrookIcon, sizeof quillbrookIcon},
    {KitResMenu, nullptr, 145, &popupMenu, sizeof popupMenu},
    {KitResAccelerator, nullptr, 113, &accelerators, sizeof accelerators},
};
const std::size_t kitResourceCount = sizeof kitResources / sizeof kitResources[0];
