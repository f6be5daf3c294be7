// Live-object accounting: how many of each kind of kit object exist, so that leaks show at exit.
#pragma once

namespace kit {

// Every COM object, surface, bitmap, DC, menu and audio stream counts itself in and out.
void countObject(const char* kind, int delta);
int liveObjects(const char* kind);  // kind null: all kinds
void reportLiveObjects();           // to the debug output, and the trace for any kind left alive

}  // namespace kit
