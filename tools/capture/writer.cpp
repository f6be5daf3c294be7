// Frames written on worker threads: compressing a PNG takes many times longer than the intro takes
// to draw the frame, so the frames are copied into a short queue and compressed on every core.
// Each file stands alone, so the order in which they are finished changes no byte.
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "tools/capture/capture.h"

namespace capture {
namespace {

struct Job {
    std::vector<std::uint8_t> pixels;
    kit::Frame frame;
    int index = 0;
};

std::mutex mutex;
std::condition_variable changed;
std::deque<Job> queue;
std::vector<std::thread> workers;
std::size_t queueLimit = 2;
bool closing = false;
std::string failure;  // the first write error; set, it stops every worker
std::string folder;

void work() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        changed.wait(lock, [] { return !queue.empty() || closing || !failure.empty(); });
        if (!failure.empty() || queue.empty()) return;
        Job job = std::move(queue.front());
        queue.pop_front();
        changed.notify_all();
        lock.unlock();
        std::string error;
        const bool ok = writeFrame(job.frame, folder, job.index, &error);
        lock.lock();
        if (!ok && failure.empty()) failure = error;
        changed.notify_all();
    }
}

// Stops the workers and waits for them; whatever they were writing is finished or removed.
bool stopWorkers(std::string* error) {
    for (std::thread& worker : workers) worker.join();
    workers.clear();
    if (failure.empty()) return true;
    *error = failure;
    return false;
}

}  // namespace

void writerStart(const std::string& dir) {
    const int threads = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 8);
    folder = dir;
    queueLimit = std::size_t(threads) * 2;
    closing = false;
    failure.clear();
    for (int i = 0; i < threads; ++i) workers.emplace_back(work);
}

bool writerQueue(const kit::Frame& frame, int index, std::string* error) {
    Job job;
    const int bytes = frame.format == kit::PixelFormat::RGB565 ? 2 : 4;
    const std::size_t row = std::size_t(std::max(frame.width, 0)) * bytes;
    job.pixels.resize(row * std::max(frame.height, 0));
    for (int y = 0; y < frame.height; ++y)
        std::memcpy(job.pixels.data() + row * y, static_cast<const std::uint8_t*>(frame.pixels) + std::size_t(frame.pitch) * y,
                    row);
    job.frame = frame;
    job.frame.pixels = job.pixels.data();
    job.frame.pitch = static_cast<int>(row);
    job.index = index;

    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [] { return queue.size() < queueLimit || !failure.empty(); });
    if (!failure.empty()) {
        lock.unlock();
        return stopWorkers(error);
    }
    queue.push_back(std::move(job));
    changed.notify_all();
    return true;
}

bool writerFinish(std::string* error) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        closing = true;
        changed.notify_all();
    }
    return stopWorkers(error);
}

}  // namespace capture
