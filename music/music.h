// The background music: the module file beside the program, played by the sound library.
#pragma once
#include "windows.h"

extern BOOL modulePresent;  // the module file could be opened at the last scene start
extern BOOL musicStarted;   // the library started and has not been closed since

void CheckModuleFile();
void StartMusic();
void StartPlayback();
void StopMusic();
void ReportMusicError();
