// quillbrook-capture: the intro on the headless backend, recorded frame by frame as PNG files with
// its music as a WAV file in step with them. The pieces that main.cpp puts together.
#pragma once
#include <cstdint>
#include <string>

#include "backend/backend.h"

namespace capture {

// ---- program.cpp: the intro on the backend selected, from start to exit --------------------------------

int runIntro(char* programName);

// ---- options.cpp: the command line ----------------------------------------------------------------

struct Options {
    int frames = 0;  // frames the intro presents (required)
    int fps = 25;    // divides 1000: the virtual clock advances whole milliseconds per frame
    std::string outDir = "out";
    int width = 640, height = 480, depth = 32;
    bool windowed = false;
    std::string scenarioFile;
    std::uint32_t startMs = 60000;
    int every = 1;  // write presented frames 1, 1+K, 1+2K, ...
    bool audio = true;
    std::string video;  // an .mp4 to mux with ffmpeg, or ""

    int stepMs() const { return 1000 / fps; }
};

enum class Parsed { Run, Help, Error };
// Fills *options, or sets *error to a one-line message.
Parsed parseOptions(int argc, char** argv, Options* options, std::string* error);
const char* usageText();

// ---- output.cpp: the output folder ------------------------------------------------------------------
// Every file is written under a temporary name and renamed once complete; a failure or an
// interruption removes the temporaries, so a frame-*.png or music.wav in the folder is always whole.

// Creates the folder if needed and proves that files can be written in it.
bool prepareOutput(const std::string& dir, std::string* error);
std::string framePath(int index);  // DIR/frame-NNNNNN.png
std::string wavPath();             // DIR/music.wav
std::string wavTempPath();         // where the backend records the music until it is checked
// Writes one frame as DIR/frame-NNNNNN.png; `slot` (below maxWriters) names the temporary that a
// signal handler removes, one per writing thread.
constexpr int maxWriters = 8;
bool writeFrame(const kit::Frame& frame, int index, int slot, std::string* error);
// Checks the recorded music (16-bit stereo PCM) against the length that `ms` of video needs, trims
// a surplus, and renames it into place. *seconds gets its length; false with *error when it falls
// short or cannot be read. A run without music leaves *present false.
bool finishWav(std::uint64_t ms, bool* present, double* seconds, std::string* error);
// Removes frame files numbered above `written` and a music.wav that this run did not make, left
// by an earlier, longer run, so that the folder holds exactly this recording.
void removeStale(int written, bool keepWav);
// Removes the temporaries (safe from a signal handler too).
void removeTemporaries();
// Removes the temporaries when the process is interrupted or terminated.
void cleanUpOnSignals();

// ---- writer.cpp: frames encoded and written on worker threads, since PNG compression takes far longer
// than drawing a frame -------------------------------------------------------------------------------------

void writerStart();
// Queues a copy of the frame (it waits while the queue is full). False with *error once a write
// has failed; the workers have then stopped.
bool writerQueue(const kit::Frame& frame, int index, std::string* error);
// Waits until every queued frame is written; false with *error if one failed.
bool writerFinish(std::string* error);

// ---- progress.cpp: what the user sees while it records ------------------------------------------------

void progressStart(int total);
void progressUpdate(int done);
void progressEnd();  // leaves the line (on a terminal) so that the next message starts clean

// ---- video.cpp: the optional ffmpeg step ----------------------------------------------------------------

// Muxes DIR/frame-%06d.png at `frameRate` (a number or a fraction "F/K") with the music, if any, into
// `file`. False with *error when ffmpeg is missing or fails.
bool makeVideo(const std::string& dir, const std::string& frameRate, bool withMusic, const std::string& file,
               std::string* error);

}  // namespace capture
