// The kit's sound library: plays a tracker module in the background. Every argument and result is
// 32 bits wide; a module is a small number, not a pointer.
#pragma once
#include <cstdint>

typedef std::uint32_t MIDASmodule;
typedef std::uint32_t MIDASmodulePlayHandle;

std::int32_t MIDASstartup();
std::int32_t MIDASinit();
std::int32_t MIDASstartBackgroundPlay(std::uint32_t pollRate);
MIDASmodule MIDASloadModule(const char* fileName);
MIDASmodulePlayHandle MIDASplayModule(MIDASmodule module, std::int32_t loopSong);
std::int32_t MIDASstopBackgroundPlay();
std::int32_t MIDASclose();
std::int32_t MIDASgetLastError();
const char* MIDASgetErrorMessage(std::int32_t errorCode);
