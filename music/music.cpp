// The background music: "Brimvale2.mod" beside the program, started with each scene and stopped
// with each rebuild. A missing file costs only the music; a failing sound library ends the program.
#include "music/music.h"

#include "crt.h"
#include "midas.h"
#include "resource.h"
#include "state.h"

BOOL modulePresent = 0;
BOOL musicStarted = 0;


void CheckModuleFile() {
    std::FILE* file = fopen(ModuleFileName, "r");
    if (!file) {
        MessageBoxA(nullptr, "The music file Brimvale2.mod was not found.\nThe intro will play without music.",
                    WindowTitle, MB_OK | MB_ICONERROR);
        modulePresent = 0;
        return;
    }
    std::fclose(file);
    modulePresent = 1;
}

void StartMusic() {
    if (!MIDASstartup()) {
        ReportMusicError();
        return;
    }
    musicStarted = 1;
    if (!MIDASinit()) ReportMusicError();
}

void StartPlayback() {
    MIDASstartBackgroundPlay(0);
    MIDASmodule module = MIDASloadModule(ModuleFileName);
    if (module != 0) MIDASplayModule(module, 1);
}

void StopMusic() {
    MIDASstopBackgroundPlay();
    MIDASclose();
    musicStarted = 0;
}

void ReportMusicError() {
    char message[512];
    std::snprintf(message, sizeof message, "%s", MIDASgetErrorMessage(MIDASgetLastError()));
    MessageBoxA(nullptr, message, WindowTitle, MB_OK | MB_ICONERROR);
    MIDASclose();
    musicStarted = 0;
    PostQuitMessage(0);
}
