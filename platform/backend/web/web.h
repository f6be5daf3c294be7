// What the web backend's files share. The page side lives in page/*.js (Module.quill).
#pragma once
#include <string>

#include "backend/backend.h"

namespace kit::web {

// The window's frame as the page draws it around the canvas, which the page's style sheet takes from
// these numbers (tables.cmake hands them over): at the top a 1-pixel line, a 20-pixel title bar and
// 2 pixels under it; at the sides and bottom the line and 3 pixels of padding.
constexpr int borderSide = 4, borderTop = 23, borderBottom = 4;

// events.cpp: the page's input, and waiting without holding up the page.
bool pollEvent(Event* event);
bool waitEvent(Event* event);
// Gives the page `ms` milliseconds (less if input or a prompt's answer arrives).
void idle(int ms);

// prompts.cpp: message boxes, the popup menu and the device dialog as HTML over the canvas.
void messageBox(const char* text, const char* caption, unsigned flags);
unsigned popupMenu(const std::vector<MenuItem>& items, int screenX, int screenY);
bool deviceDialog(const char* title, const std::vector<DialogDriver>& drivers, DialogChoice* choice);

// audio.cpp: the stream, played by the page's audio worklet.
bool openAudio(int rate, AudioPull pull, void* user);
void closeAudio();
void unlockAudio();
// module.cpp's render asks this first: true while the stream only asks which module plays (the
// worklet's number `id`, 0 for none), and then nothing is rendered here.
bool askingWhatPlays(int id);
// module.cpp: says in the debug output what the worklet refused since the last call.
void sayLateRefusals();

// A text as a JSON string literal, for handing structures to the page.
std::string jsonString(const std::string& text);

}  // namespace kit::web
