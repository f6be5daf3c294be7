// How a Linux process becomes the program: the kit starts the backend, calls the program's entry
// point with the program's instance, reports the exit and what is still alive, and shuts down.
#pragma once
#include "windows.h"

typedef int (*KitWinMain)(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand);
int KitRunProgram(KitWinMain winMain, int argc, char** argv);
