// The intro itself, kept in a file of its own: the program's headers define runtime macros (fopen,
// rand) that the tool's code must not see.
#include "kitmain.h"
#include "shell/app.h"
#include "tools/capture/capture.h"

namespace capture {

int runIntro(char* programName) {
    char* args[] = {programName, nullptr};
    return KitRunProgram(WinMain, 1, args);
}

void requestClose() {
    if (HWND window = GetActiveWindow()) PostMessageA(window, WM_CLOSE, 0, 0);
}

}  // namespace capture
