// The recording, frame by frame: each presented frame (every K-th of them) into the frames folder,
// the video and the preview, with the music that the backend records fed to the video as it grows.
#include <algorithm>
#include <filesystem>

#include "tools/capture/capture.h"

namespace capture {
namespace {

namespace fs = std::filesystem;

constexpr int previewMs = 6000;  // what the preview shows: the first seconds
constexpr int previewScale = 2;

// Ends the recording at this frame: the intro is asked to close and later frames are not taken.
void stop(Recording& r, const std::string& failure) {
    if (r.failure.empty()) r.failure = failure;
    r.stopped = true;
    requestClose();
}

void countSize(Recording& r, const kit::Frame& frame) {
    const std::string size = sizeName(frame.width, frame.height);
    auto known = std::find_if(r.sizes.begin(), r.sizes.end(), [&](const auto& s) { return s.first == size; });
    if (known == r.sizes.end()) r.sizes.emplace_back(size, 1);
    else ++known->second;
}

bool keepVideoFrame(Recording& r, const kit::Frame& frame, std::string* error) {
    const Options& o = *r.options;
    if (r.kept == 1) {
        // The music's file exists from the moment the intro opens its sound, before its first frame.
        std::error_code ec;
        VideoSettings settings;
        videoKind(r.video->target, &settings.kind);
        settings.rate = o.fps;
        settings.per = o.every;
        settings.audio = o.audio && fs::exists(r.wavPath, ec);
        r.videoFile.start(r.video->work(), r.video->shown, settings);
        if (settings.audio) r.music = std::make_unique<WavReader>(r.wavPath);
    }
    return r.videoFile.frame(frame, error) && feedMusic(r, error);
}

bool keepPreviewFrame(Recording& r, const kit::Frame& frame, std::string* error) {
    const Options& o = *r.options;
    if (std::int64_t(r.kept - 1) * o.every * o.stepMs() >= previewMs || (r.kept - 1) % r.previewEvery != 0)
        return true;
    if (r.kept == 1) {
        VideoSettings settings;
        settings.kind = VideoKind::Webp;
        settings.rate = o.fps;
        settings.per = o.every * r.previewEvery;
        settings.audio = false;
        settings.scaleDown = previewScale;
        r.previewFile.start(r.preview->work(), r.preview->shown, settings);
    }
    return r.previewFile.frame(frame, error);
}

bool keepFrame(Recording& r, const kit::Frame& frame, std::string* error) {
    ++r.kept;
    countSize(r, frame);
    return (r.out == nullptr || writerQueue(frame, r.kept, error)) &&
           (r.video == nullptr || keepVideoFrame(r, frame, error)) &&
           (r.preview == nullptr || keepPreviewFrame(r, frame, error));
}

}  // namespace

std::string sizeName(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

std::string modeName(const Options& o) { return sizeName(o.width, o.height) + "x" + std::to_string(o.depth); }

bool feedMusic(Recording& r, std::string* error) {
    if (!r.music) return true;
    std::vector<std::int16_t> samples;
    return r.music->read(r.musicLimit, &samples, error) &&
           r.videoFile.music(samples.data(), static_cast<int>(samples.size() / 2), error);
}

void recordFrame(const kit::Frame& frame, void* user) {
    Recording& r = *static_cast<Recording*>(user);
    const Options& o = *r.options;
    if (r.stopped) return;  // frames the program draws after its close request
    if (interruption() != 0) return stop(r, "");
    if (++r.taken == 1 && !o.windowed) {
        // The dialog answer picks the mode; should the kit stop offering it, say so rather than
        // record something else.
        const int depth = frame.format == kit::PixelFormat::RGB565 ? 16 : 32;
        if (frame.width != o.width || frame.height != o.height || depth != o.depth)
            return stop(r, "the intro runs at " + sizeName(frame.width, frame.height) + "x" + std::to_string(depth) +
                               ", not at the mode asked for (" + modeName(o) + ")");
    }
    std::string error;
    if ((r.taken - 1) % o.every == 0 && !keepFrame(r, frame, &error)) return stop(r, error);
    progressUpdate(r.taken);
    if (r.taken == o.frames) r.stopped = true;  // the backend closes the intro after this frame
}

}  // namespace capture
