// The program's resource identifiers: commands, numbered resources and the names of the pictures,
// shared by the resource table (resources/) and the code that asks for them.
#pragma once
#include "windows.h"

// Command identifiers (menu items and accelerators).
enum : WORD {
    CmdExit = 40001,
    CmdChangeDevice = 40010,
    CmdToggleFullScreen = 40011,
    CmdAbout = 40012,
    CmdGoStop = 40013,
    CmdSingleStep = 40014,
};

// Resource numbers.
enum : int {
    IconResource = 101,
    AcceleratorResource = 113,
    AboutDialogResource = 142,
    ClassMenuResource = 143,
    PopupMenuResource = 145,
};

// The picture: background, font strip and text-page areas.
inline constexpr char PictureName[] = "IDB_BITMAP1";
// The particle texture: the 3D framework keeps it under this name and loads it from the bitmap
// resource of that name (FIREWORK.BMP: resources are found without regard to case).
inline constexpr char ParticleTexture[] = "firework.bmp";

// The data files, read from the working folder by these names. The resource table names them to
// the kit as well, which writes none of its own output over them.
inline constexpr char TextFileName[] = "Pelmora.dat";
inline constexpr char ModuleFileName[] = "Brimvale2.mod";
