// kernel32 and winmm: the program's module, debug output, the millisecond clock; and the start of
// a process as the program knows it.
#include <malloc.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "kitmain.h"
#include "services/debug.h"
#include "services/objects.h"
#include "services/settings.h"
#include "services/trace.h"
#include "win32.h"
#include "win32/usage.h"

namespace kit {
HINSTANCE programInstance() {
    // The classic image base: a handle small enough to pass through GetWindowLongA's 32 bits.
    return reinterpret_cast<HINSTANCE>(static_cast<std::intptr_t>(0x00400000));
}
}  // namespace kit

HMODULE GetModuleHandleA(LPCSTR name) { return name ? nullptr : kit::programInstance(); }

void OutputDebugStringA(LPCSTR text) {
    if (!text) return;
    if (kit::debugEnabled()) {
        std::fputs(text, stderr);
        std::fflush(stderr);
    }
    if (kit::traceEnabled()) kit::trace("debug \"%s\"", kit::traceQuote(text).c_str());
}

// Milliseconds since the kit started: the platform's "system start", so that the program's float
// clock keeps its precision however long the machine has been up.
DWORD timeGetTime() { return kit::backend().ticks(); }

void Sleep(DWORD ms) {
    struct timespec t = {static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    nanosleep(&t, nullptr);
}

namespace {
constexpr int outputOverInputExit = 2;
constexpr int traceFailedExit = 4;
}  // namespace

int KitRunProgram(KitWinMain winMain, int argc, char** argv) {
    if (int code = 0; kit::answerCommandLine(argc, argv, &code)) return code;
    // Pixel buffers (surfaces, pictures, frames) come from the system and go back to it. Left to
    // itself glibc raises this threshold at the first such free, and from then on every rebuild at
    // another size leaves its buffers' holes in the heap: resident memory creeps up for hours.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    kit::readSettings();
    if (!kit::outputsSpareInputs()) return outputOverInputExit;
    // The trace and the recording may go to a pipe that closes early (`| head`): a write there fails
    // with EPIPE like any write error, and the recording's file is finished, not left as it stood.
    if (struct sigaction now = {}; sigaction(SIGPIPE, nullptr, &now) == 0 && now.sa_handler == SIG_DFL)
        std::signal(SIGPIPE, SIG_IGN);
    const kit::Backend& b = kit::backend();
    if (!b.init()) {
        std::fprintf(stderr, "quillbrook: the %s backend could not start\n", b.name);
        return 1;
    }
    int code = winMain(kit::programInstance(), nullptr, const_cast<LPSTR>(""), SW_SHOWNORMAL);
    win32::destroyAllWindows();
    if (kit::traceEnabled()) kit::trace("exit %d", code);
    kit::reportLiveObjects();
    b.shutdown();
    // An output (the trace, a recording) that was asked for and not written makes the run fail,
    // whatever the program returned.
    return code == 0 && kit::outputsFailed() ? traceFailedExit : code;
}
