// Interrupts (Ctrl+C, a termination, a hang-up) end the recording at the next frame; what it holds
// is finished and kept.
#include <csignal>

#include "tools/capture/capture.h"

namespace capture {
namespace {

volatile std::sig_atomic_t interruptedBy = 0;

void onSignal(int sig) {
    interruptedBy = sig;
    std::signal(sig, SIG_DFL);  // a second one ends the process at once
}

}  // namespace

void watchInterrupts() {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) std::signal(sig, onSignal);
}

int interruption() { return interruptedBy; }

}  // namespace capture
