// The program's resources as the kit sees them: a table that the program links in (resources/),
// looked up by the kit's LoadImageA, LoadMenuA, LoadAcceleratorsA, LoadIconA and DialogBoxParamA.
#pragma once
#include <cstddef>
#include <cstdint>

enum KitResourceType : int {
    KitResBitmap = 2,       // data: the bytes of a BMP file
    KitResIcon = 14,        // data: a KitIconData
    KitResMenu = 4,         // data: a KitMenuTemplate
    KitResAccelerator = 9,  // data: a KitAccelTable
    KitResDialog = 5,       // data: unused by this program (it has none)
};

// One resource: found by type and either by name (string resources) or by number (name null).
struct KitResource {
    int type;
    const char* name;  // e.g. "IDB_BITMAP1"; null for numbered resources
    int id;            // e.g. 145; ignored when name is set
    const void* data;
    std::size_t size;
};

// A square icon image, 32-bit 0xAARRGGBB, rows top first.
struct KitIconImage {
    int size;  // width and height
    const std::uint32_t* pixels;
};
struct KitIconData {
    int count;
    const KitIconImage* images;
};

// Menu template: a flat list; a popup opens with a KitMenuPopup entry and closes with KitMenuEnd.
enum KitMenuKind : int { KitMenuItem = 0, KitMenuSeparator = 1, KitMenuPopup = 2, KitMenuEnd = 3 };
struct KitMenuEntry {
    int kind;
    const char* text;  // with '&' marking the mnemonic, as Win32 writes it
    unsigned id;       // command identifier for items
};
struct KitMenuTemplate {
    int count;
    const KitMenuEntry* entries;
};

struct KitAccelEntry {
    unsigned char fVirt;  // FVIRTKEY, FNOINVERT, FALT, ...
    unsigned short key;   // virtual-key code
    unsigned short cmd;
};
struct KitAccelTable {
    int count;
    const KitAccelEntry* entries;
};

// Defined by the program (resources/): its whole resource table.
extern const KitResource kitResources[];
extern const std::size_t kitResourceCount;
// Defined by the program (resources/): the files it reads from the working folder, by the names it
// opens them with. The kit writes none of its outputs (trace, recording) over one of them.
extern const char* const kitDataFiles[];
extern const std::size_t kitDataFileCount;
