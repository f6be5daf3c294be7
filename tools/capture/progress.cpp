// Progress while recording: on a terminal one line redrawn in place (a bar, the count, frames per
// second, time left); into a file or a pipe a plain line every tenth of the way.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <unistd.h>

#include "tools/capture/capture.h"

namespace capture {
namespace {

using Clock = std::chrono::steady_clock;

int total = 0;
bool terminal = false;
bool drawn = false;  // a line is standing unfinished on the terminal
int tenthsShown = 0;
Clock::time_point started, lastDrawn;

void draw(int done) {
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    const double rate = seconds > 0 ? done / seconds : 0;
    const int left = rate > 0 ? static_cast<int>((total - done) / rate + 0.5) : -1;
    constexpr int width = 24;
    char bar[width + 1];
    const int filled = static_cast<int>(std::int64_t(done) * width / total);
    for (int i = 0; i < width; ++i) bar[i] = i < filled ? '#' : '.';
    bar[width] = '\0';
    char remaining[16] = "--:--";
    if (left >= 0) std::snprintf(remaining, sizeof remaining, "%d:%02d", left / 60, left % 60);
    std::fprintf(stderr, "\rrecording [%s] %d/%d frames %3d%%  %.1f fps  %s left \033[K", bar, done, total,
                 static_cast<int>(std::int64_t(done) * 100 / total), rate, remaining);
    std::fflush(stderr);
    drawn = true;
}

}  // namespace

void progressStart(int frames) {
    total = frames > 0 ? frames : 1;
    terminal = isatty(STDERR_FILENO) != 0;
    drawn = false;
    tenthsShown = 0;
    started = lastDrawn = Clock::now();
    if (terminal) draw(0);
}

void progressUpdate(int done) {
    if (done > total) done = total;
    if (terminal) {
        const Clock::time_point now = Clock::now();
        if (done < total && now - lastDrawn < std::chrono::milliseconds(100)) return;
        lastDrawn = now;
        draw(done);
        return;
    }
    const int tenths = static_cast<int>(std::int64_t(done) * 10 / total);
    if (tenths <= tenthsShown) return;
    tenthsShown = tenths;
    std::fprintf(stderr, "recording: %d%% (%d of %d frames)\n", tenths * 10, done, total);
}

void progressEnd() {
    if (terminal && drawn) std::fputc('\n', stderr);
    drawn = false;
}

}  // namespace capture
