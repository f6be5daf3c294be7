// quillbrook-capture: the intro on the headless backend, recorded frame by frame: as a video file
// encoded in the process, as PNG files with its music as a WAV file, or both. The pieces that
// main.cpp puts together.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "backend/backend.h"

namespace capture {

// ---- program.cpp: the intro on the backend selected, from start to exit --------------------------------

int runIntro(char* programName);
// Asks the running intro to close, as its window's close box would; it ends at its next message.
void requestClose();

// ---- run_folder.cpp: where an installed intro runs ---------------------------------------------------

// A folder of the user's own holding a copy of the text and a link to the music of `dataFolder`, made
// or brought up to date; "" when it cannot be made.
std::string userRunFolder(const std::string& dataFolder);

// ---- options.cpp: the command line ----------------------------------------------------------------

// The music's sample rate, the kit's mixing rate.
constexpr int musicRate = 44100;
// One cycle of what the intro shows: the text window holds, leaves and returns five times (four
// pages and the empty fifth position), 1102 frames each.
constexpr int cycleFrames = 5510;

struct Options {
    int frames = 0;  // frames the intro presents (required, by --frames, --seconds or --cycle)
    int fps = 25;    // divides 1000: the virtual clock advances whole milliseconds per frame
    std::string outDir;   // PNG frames and music.wav, or ""
    std::string video;    // an .mp4 or .webm file, or ""
    std::string preview;  // a .webp file, or ""
    int width = 640, height = 480, depth = 32;
    bool windowed = false;
    std::string scenarioFile;
    std::uint32_t startMs = 60000;
    int every = 1;  // keep presented frames 1, 1+K, 1+2K, ...
    bool audio = true;

    int stepMs() const { return 1000 / fps; }
};

enum class Parsed { Run, Help, Error };
// Fills *options, or sets *error to a one-line message.
Parsed parseOptions(int argc, char** argv, Options* options, std::string* error);
const char* usageText();

// ---- place.cpp: where a recording goes -----------------------------------------------------------------
// A run writes into a fresh folder beside its target, under a name no other run uses, and moves what
// it made into place only at the end: the target holds the old recording or the new one, never a
// mix. A lock beside the target makes a second run into the same place refuse.

struct Place {
    std::string shown;    // as the user wrote it, for messages
    std::string target;   // absolute
    bool folder = false;  // a folder of frames (replaced as a whole) or one file
    bool existed = false; // a recording was there before this run
    std::string staging;  // the fresh folder, "" until opened
    int lockFd = -1;
    std::string lockPath;
    std::string madeFolder;  // the outermost folder this run made for the target, "" for none

    // Where the run writes what will become the target (the staging folder itself for a folder).
    std::string work() const;
};

// Takes the lock, clears what a killed run left, and makes the staging folder. False with *error
// when another run holds the place or it cannot be written.
bool placeOpen(Place* place, std::string* error);
// Moves the work into place, replacing what was there; then releases the lock.
bool placeCommit(Place* place, std::string* error);
// Removes the staging folder and releases the lock; the target is left as it was.
void placeDiscard(Place* place);

// ---- output.cpp: frames and music in the recording folder ---------------------------------------------

// Writes one frame as DIR/frame-NNNNNN.png. A file cut short (a full disk) is an error.
bool writeFrame(const kit::Frame& frame, const std::string& dir, int index, std::string* error);
// Checks the recorded music (16-bit stereo PCM) at `path` against the length that `ms` of video
// needs and trims a surplus. *seconds gets its length; false with *error when it falls short or
// cannot be read. A run without music leaves *present false.
bool finishWav(const std::string& path, std::uint64_t ms, bool* present, double* seconds, std::string* error);

// Reads the music file while the backend is still writing it, whole sample frames only.
class WavReader {
public:
    explicit WavReader(std::string path) : path_(std::move(path)) {}
    ~WavReader();
    WavReader(const WavReader&) = delete;
    WavReader& operator=(const WavReader&) = delete;
    // Puts the interleaved sample frames that arrived since the last call into *samples, up to
    // `limit` frames in all. False with *error when the file is not 16-bit stereo PCM at musicRate.
    bool read(std::uint64_t limit, std::vector<std::int16_t>* samples, std::string* error);

private:
    std::string path_;
    int fd_ = -1;
    bool checked_ = false;    // the header was read and is as it must be
    std::uint64_t done_ = 0;  // sample frames handed out
};

// ---- writer.cpp: PNG frames encoded and written on worker threads, since PNG compression takes far
// longer than drawing a frame -------------------------------------------------------------------------------

void writerStart(const std::string& dir);
// Queues a copy of the frame (it waits while the queue is full). False with *error once a write
// has failed; the workers have then stopped.
bool writerQueue(const kit::Frame& frame, int index, std::string* error);
// Waits until every queued frame is written; false with *error if one failed.
bool writerFinish(std::string* error);

// ---- video.cpp: frames and music encoded into one file with FFmpeg's libraries ------------------------

enum class VideoKind { Mp4, Webm, Webp };
// The kind a file name asks for by its extension; false for any other.
bool videoKind(const std::string& path, VideoKind* kind);

struct VideoSettings {
    VideoKind kind = VideoKind::Mp4;
    int rate = 25, per = 1;  // frames per second as a fraction: rate / per; the time counts in 1/rate s
    bool audio = true;       // a music stream of 16-bit stereo at musicRate follows
    int scaleDown = 1;       // the picture at 1/scaleDown of the first frame's size
};

class VideoFile {
public:
    VideoFile();
    ~VideoFile();
    // Remembers where and how (`shown` names the file in messages); the file is made when the first
    // frame gives its size.
    void start(const std::string& path, const std::string& shown, const VideoSettings& settings);
    // Appends a frame; frames of another size than the first are scaled to it. False with *error.
    bool frame(const kit::Frame& frame, std::string* error);
    // Appends music (interleaved stereo sample frames).
    bool music(const std::int16_t* samples, int frames, std::string* error);
    // Flushes the encoders and writes the file's index; the file is then whole and playable. The
    // pictures last `ticks` of 1/rate s in all: the last one is cut short to end with the music.
    bool finish(std::int64_t ticks, std::string* error);
    int frames() const;
    int width() const;
    int height() const;
    const char* codecs() const;  // e.g. "H.264 and AAC"

private:
    struct State;
    std::unique_ptr<State> s_;
};

// ---- progress.cpp: what the user sees while it records ------------------------------------------------

void progressStart(int total);
void progressUpdate(int done);
void progressEnd();  // leaves the line (on a terminal) so that the next message starts clean

// ---- interrupt.cpp: Ctrl+C, a termination or a hang-up ends the recording early ------------------------

// Takes the interrupts from here on (those not ignored at the start); call it before any thread is made.
void watchInterrupts();
// The places that an end at once discards (null or empty: none).
void interruptPlaces(std::vector<Place*>* held);
// Whether the intro runs: while it does, an interrupt breaks its waits until it presents a frame.
void interruptIntro(bool running);
// Held while the places change (discarded, committed), so that an end at once never meets one half done.
std::unique_lock<std::mutex> placesLocked();
// The signal that asked the run to end, or 0.
int interruption();

// ---- record.cpp: the recording, frame by frame ----------------------------------------------------------

struct Recording {
    const Options* options = nullptr;
    Place* out = nullptr;  // these three: null when not asked for
    Place* video = nullptr;
    Place* preview = nullptr;
    VideoFile videoFile, previewFile;
    std::string wavPath;  // where the backend records the music
    std::unique_ptr<WavReader> music;
    std::uint64_t musicLimit = 0;  // sample frames that the frames asked for last
    int previewEvery = 1;          // of the frames kept
    int taken = 0;                 // presented frames recorded
    int kept = 0;                  // of them, written (every K-th)
    bool stopped = false;
    std::string failure;
    std::vector<std::pair<std::string, int>> sizes;  // each frame size written, with its count, in order
};

// The backend's frame sink (`user` is the Recording): takes the frame into every place asked for,
// or ends the recording with r.failure set.
void recordFrame(const kit::Frame& frame, void* user);
// Hands the video the music recorded since the last call, up to r.musicLimit.
bool feedMusic(Recording& r, std::string* error);
std::string sizeName(int width, int height);  // "640x480"
std::string modeName(const Options& o);       // "640x480x32"

// ---- summary.cpp: what a finished run says ------------------------------------------------------------

// The music found in the recording, once it is finished.
struct Music {
    bool present = false;
    double seconds = 0;
};

// The lines that say what the run wrote, the last one with the `wall` seconds it took.
std::vector<std::string> summary(const Recording& r, const Music& music, bool interrupted, double wall);

}  // namespace capture
