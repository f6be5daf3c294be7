// The Linux process: the kit runs the program's entry point.
#include "kitmain.h"
#include "shell/app.h"

int main(int argc, char** argv) { return KitRunProgram(WinMain, argc, argv); }
