// What a finished run says it wrote: frames, sizes, lengths, codecs and file sizes.
#include <cstdio>
#include <filesystem>

#include "tools/capture/capture.h"

namespace capture {
namespace {

namespace fs = std::filesystem;

std::string seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", s);
    return text;
}

// Decimal units: from 1,000,000 bytes up it is megabytes with one decimal, below that whole
// kilobytes. So 2,345,678 bytes gives "2.3 MB", 45,300 gives "45 KB", and a file under 500 bytes
// shows as "0 KB".
std::string bytes(const std::string& path) {
    std::error_code ec;
    const double size = double(fs::file_size(path, ec));
    char text[32];
    if (size >= 1e6) std::snprintf(text, sizeof text, "%.1f MB", size / 1e6);
    else std::snprintf(text, sizeof text, "%.0f KB", size / 1e3);
    return text;
}

// "640x480", or "5 of 624x441, 5 of 800x600" when the size changed.
std::string sizesText(const Recording& r) {
    if (r.sizes.size() == 1) return r.sizes[0].first;
    std::string text;
    for (const auto& [size, count] : r.sizes) text += (text.empty() ? "" : ", ") + std::to_string(count) + " of " + size;
    return text;
}

}  // namespace

// Builds one line for each output the run had, told by which of r.out, r.video and r.preview is
// set. r.options must not be null.
std::vector<std::string> summary(const Recording& r, const Music& music, bool interrupted, double wall) {
    const Options& o = *r.options;
    const int frames = r.taken;
    // Widened to 64 bits before the multiplication, so a long run cannot overflow an int. The
    // length counts the frames taken, not only those kept.
    const std::uint64_t ms = std::uint64_t(frames) * o.stepMs();
    const std::string length = seconds(ms / 1000.0) + " at " + std::to_string(o.fps) + " fps";
    std::vector<std::string> lines;
    // The frame named is the first one not taken: with 120 of 300 taken it reads "interrupted at
    // frame 121 of 300: kept the first 120 frames".
    if (interrupted)
        lines.push_back("interrupted at frame " + std::to_string(frames + 1) + " of " + std::to_string(o.frames) +
                        ": kept the first " + std::to_string(frames) + " frames (" + seconds(ms / 1000.0) + "), finished");
    if (r.out != nullptr) {
        std::string line = "wrote " + std::to_string(r.kept) + " frames";
        if (o.every > 1) line += " (every " + std::to_string(o.every) + ")";
        // One size reads "10 frames of 640x480", several read "10 frames (5 of 624x441, 5 of
        // 800x600)".
        line += (r.sizes.size() == 1 ? " of " : " (") + sizesText(r) + (r.sizes.size() == 1 ? "" : ")") + " (" + length + ")";
        if (music.present) line += " and music.wav (" + seconds(music.seconds) + ")";
        else if (o.audio) line += " (the intro played no music)";
        lines.push_back(line + " to " + o.outDir);
    }
    if (r.video != nullptr) {
        std::string line = "wrote " + o.video + ": " + std::to_string(r.videoFile.frames()) + " frames of " +
                           sizeName(r.videoFile.width(), r.videoFile.height());
        if (r.sizes.size() > 1) line += " (" + sizesText(r) + ", scaled to the first)";
        // The size is read from disk here, so the video must already be complete at its target.
        line += std::string(" (") + length + ", " + r.videoFile.codecs() + ", " + bytes(r.video->target) + ")";
        if (!music.present && o.audio) line += " without music: the intro played none";
        lines.push_back(line);
    }
    if (r.preview != nullptr)
        lines.push_back("wrote " + o.preview + ": " + std::to_string(r.previewFile.frames()) + " frames of " +
                        sizeName(r.previewFile.width(), r.previewFile.height()) + " (" +
                        bytes(r.preview->target) + ")");
    // The total time goes on whichever line came last. back() needs a line to exist, so at least
    // one output or an interruption must have added one.
    lines.back() += " in " + seconds(wall);
    return lines;
}


}  // namespace capture
