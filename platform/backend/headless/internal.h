// What the headless backend's files share among themselves.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "backend/headless/headless.h"

namespace kit::headless {

// events.cpp: input from the scenario's actions.
void resetEvents(std::vector<Action> actions, int maxFrames);
bool pollEvent(Event* event);
bool waitEvent(Event* event);
// Whether a capture action is still to be performed (and so needs the frames as they come).
bool capturePending();

// prompts.cpp: message boxes, the popup menu and the device dialog, answered from the scenario.
void resetPrompts(std::vector<DialogAnswer> dialogs, std::vector<unsigned> menus);
void messageBox(const char* text, const char* caption, unsigned flags);
unsigned popupMenu(const std::vector<MenuItem>& items, int screenX, int screenY);
bool deviceDialog(const char* title, const std::vector<DialogDriver>& drivers, DialogChoice* choice);

// audio.cpp: the audio stream, pulled at the virtual clock's pace and optionally recorded.
void resetAudio(const std::string& wavPath);
void advanceAudio(std::uint32_t milliseconds);
void finishAudio();
bool openAudio(int rate, AudioPull pull, void* user);
void closeAudio();
void lockAudio();
void unlockAudio();

// backend.cpp: ends a run that cannot end by itself (exit 3), after the stop hook has cleaned up.
[[noreturn]] void endRun(const char* why);
// audio.cpp: where the audio is recorded ("" for nowhere).
const std::string& wavFile();

// signals.cpp: endings the process can catch.
void watchSignals();
void signalWav(int fd);
// A capture under way under this temporary name (null: none), removed if a signal ends the run.
void signalPart(const char* path);
// mkostemp(templ, O_CLOEXEC), with the file named to signalPart before any ending signal can come.
int makePart(char* templ);

}  // namespace kit::headless
