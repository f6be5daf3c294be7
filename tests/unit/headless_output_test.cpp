// What the headless backend writes: frames as PNG (RGB565 widened by bit replication) and the
// audio stream as a WAV file whose length follows the virtual clock exactly.
#include <gtest/gtest.h>
#include <unistd.h>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "backend/backend.h"
#include "backend/headless/headless.h"
#include "tests/unit/temp_dir.h"

namespace {

namespace headless = kit::headless;
const kit::Backend& B() { return kit::headlessBackend(); }

std::vector<std::uint8_t> ReadAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}
std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t(b[at + 3]) << 24);
}

class HeadlessOutput : public ::testing::Test {
protected:
    void TearDown() override {
        B().shutdown();
        headless::configure({});
    }
    // Decodes a PNG into 0xRRGGBB values.
    std::vector<std::uint32_t> ReadPng(const std::string& path, int* w, int* h) {
        int channels = 0;
        unsigned char* data = stbi_load(path.c_str(), w, h, &channels, 3);
        std::vector<std::uint32_t> pixels;
        if (data == nullptr) return pixels;
        for (int i = 0; i < *w * *h; ++i)
            pixels.push_back((data[3 * i] << 16) | (data[3 * i + 1] << 8) | data[3 * i + 2]);
        stbi_image_free(data);
        return pixels;
    }
    kit::testing::TempDir temp_{"quill-output"};
    const std::string dir_ = temp_.path().string();
};

TEST_F(HeadlessOutput, PngWidensRgb565ByBitReplication) {
    // Rows padded to 8 bytes: the pitch must be honoured.
    const std::uint16_t pixels[2][4] = {{0xF800, 0x07E0, 0, 0}, {0x001F, 0x8410, 0, 0}};
    const std::string path = dir_ + "/f.png";
    ASSERT_TRUE(headless::writePng(kit::Frame{pixels, 2, 2, 8, kit::PixelFormat::RGB565}, path.c_str()));
    int w = 0, h = 0;
    EXPECT_EQ(ReadPng(path, &w, &h), (std::vector<std::uint32_t>{0xFF0000, 0x00FF00, 0x0000FF, 0x848284}));
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 2);

    const std::uint32_t wide[2] = {0xFF123456, 0x00ABCDEF};
    ASSERT_TRUE(headless::writePng(kit::Frame{wide, 2, 1, 8, kit::PixelFormat::XRGB8888}, path.c_str()));
    EXPECT_EQ(ReadPng(path, &w, &h), (std::vector<std::uint32_t>{0x123456, 0xABCDEF}));

    EXPECT_FALSE(headless::writePng(kit::Frame{pixels, 2, 2, 2, kit::PixelFormat::RGB565}, path.c_str()));
    EXPECT_FALSE(headless::writePng(kit::Frame{pixels, 2, 2, 8, kit::PixelFormat::RGB565},
                                    (dir_ + "/no/such/dir.png").c_str()));
}

// A pull that writes a running sample count, so that gaps or repeats would show.
struct Counter {
    int next = 0;
    int pulls = 0;
};
void PullCount(void* user, std::int16_t* out, int frames) {
    auto* c = static_cast<Counter*>(user);
    ++c->pulls;
    for (int i = 0; i < frames; ++i, ++c->next) {
        out[2 * i] = static_cast<std::int16_t>(c->next);
        out[2 * i + 1] = static_cast<std::int16_t>(-c->next);
    }
}

TEST_F(HeadlessOutput, WavFollowsTheClockExactly) {
    const std::string wav = dir_ + "/a.wav";
    headless::HeadlessConfig config;
    config.wavPath = wav;
    headless::configure(config);
    ASSERT_TRUE(B().init());
    const kit::Frame frame{};  // an empty frame still advances the clock
    Counter counter;
    ASSERT_TRUE(B().openAudio(22050, PullCount, &counter));
    for (int i = 0; i < 5; ++i) B().present(frame);  // 5 x 16 ms at 22050 Hz: 1764 frames, 352.8 per present
    EXPECT_EQ(counter.next, 1764);
    B().closeAudio();
    B().present(frame);  // closed: silence keeps the file in step with the frames
    ASSERT_TRUE(B().openAudio(22050, PullCount, &counter));
    B().present(frame);
    B().shutdown();

    const std::vector<std::uint8_t> bytes = ReadAll(wav);
    const std::uint32_t frames = 22050 * 16 * 7 / 1000;  // 2469
    ASSERT_EQ(bytes.size(), 44 + frames * 4);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
    EXPECT_EQ(U32(bytes, 4), 36 + frames * 4);
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(U32(bytes, 24), 22050u);
    EXPECT_EQ(U32(bytes, 28), 22050u * 4);
    EXPECT_EQ(U32(bytes, 40), frames * 4);
    std::vector<std::int16_t> samples(frames * 2);
    std::memcpy(samples.data(), bytes.data() + 44, frames * 4);
    for (std::uint32_t i = 0; i < 1764; ++i) ASSERT_EQ(samples[2 * i], static_cast<std::int16_t>(i)) << i;
    EXPECT_EQ(samples[2 * 1764], 0);                         // the closed stretch is silent
    EXPECT_EQ(samples[2 * (frames - 1) + 1], -(1764 + 352)); // then the stream carries on
}

TEST_F(HeadlessOutput, AudioIsPulledEvenWithoutARecording) {
    ASSERT_TRUE(B().init());
    Counter counter;
    ASSERT_TRUE(B().openAudio(44100, PullCount, &counter));
    const kit::Frame frame{};
    for (int i = 0; i < 10; ++i) B().present(frame);
    EXPECT_EQ(counter.next, 44100 * 160 / 1000);
    B().lockAudio();  // the lock may be held while presenting: the pull runs on this thread
    B().present(frame);
    B().unlockAudio();
    EXPECT_EQ(counter.next, 44100 * 176 / 1000);
    B().closeAudio();
    const int pulls = counter.pulls;
    B().present(frame);
    EXPECT_EQ(counter.pulls, pulls);
}

// A clock that steps a day a frame pulls at most a second of sound that nothing records; a recording
// still gets every sample of its steps.
TEST_F(HeadlessOutput, UnrecordedCatchUpIsBoundedRecordedIsWhole) {
    headless::HeadlessConfig config;
    config.clockStep = 86400000;
    headless::configure(config);
    ASSERT_TRUE(B().init());
    Counter counter;
    ASSERT_TRUE(B().openAudio(44100, PullCount, &counter));
    for (int i = 0; i < 3; ++i) B().present(kit::Frame{});
    EXPECT_EQ(counter.next, 3 * 44100);
    B().shutdown();

    config.clockStep = 1500;
    config.wavPath = dir_ + "/a.wav";
    headless::configure(config);
    ASSERT_TRUE(B().init());
    Counter recorded;
    ASSERT_TRUE(B().openAudio(8000, PullCount, &recorded));
    B().present(kit::Frame{});
    EXPECT_EQ(recorded.next, 12000);
}

TEST_F(HeadlessOutput, UnwritableWavIsReportedAndTheRunGoesOn) {
    headless::HeadlessConfig config;
    config.wavPath = dir_ + "/no/such/dir/a.wav";
    headless::configure(config);
    ASSERT_TRUE(B().init());
    Counter counter;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(B().openAudio(44100, PullCount, &counter));
    B().present(kit::Frame{});
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("cannot create"), std::string::npos) << errors;
    EXPECT_GT(counter.next, 0);
}

}  // namespace
