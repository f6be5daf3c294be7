// The runtime's fopen opens files only: a folder, a pipe or a device fails at once (a pipe with no
// writer would block the open, a device would read without end), in every mode; files open as usual.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "crt.h"
#include "tests/unit/temp_dir.h"

namespace fs = std::filesystem;

namespace {

class CrtFopen : public ::testing::Test {
protected:
    kit::testing::TempDir temp_{"quill-crt"};
    const fs::path& dir_ = temp_.path();
};

TEST_F(CrtFopen, OnlyRegularFilesOpen) {
    fs::create_directory(dir_ / "folder");
    ASSERT_EQ(mkfifo((dir_ / "pipe").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir_ / "zero");
    const struct {
        const char* name;
        int error;
    } refused[] = {{"folder", EISDIR}, {"pipe", EACCES}, {"zero", EACCES}};
    for (const auto& r : refused) {
        for (const char* mode : {"r", "rt", "r+t", "rb"}) {
            errno = 0;
            std::FILE* file = fopen((dir_ / r.name).c_str(), mode);
            EXPECT_EQ(file, nullptr) << r.name << " " << mode;
            EXPECT_EQ(errno, r.error) << r.name << " " << mode;
            if (file) std::fclose(file);
        }
    }
    errno = 0;
    EXPECT_EQ(fopen((dir_ / "missing").c_str(), "r"), nullptr);
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(CrtFopen, FilesOpenInEveryModeAndTextModeStillTranslates) {
    const fs::path path = dir_ / "page.dat";
    std::ofstream(path, std::ios::binary) << "AB\r\nC\x1A" "D";
    std::FILE* file = fopen(path.c_str(), "r+t");
    ASSERT_NE(file, nullptr);
    char text[8] = {};
    EXPECT_EQ(std::fread(text, 1, sizeof text, file), 4u);
    EXPECT_STREQ(text, "AB\nC");
    std::fclose(file);

    file = fopen((dir_ / "new.dat").c_str(), "w");
    ASSERT_NE(file, nullptr);
    EXPECT_GE(std::fputs("xy", file), 0);
    std::fclose(file);
    file = fopen((dir_ / "new.dat").c_str(), "a");
    ASSERT_NE(file, nullptr);
    std::fputs("z", file);
    std::fclose(file);
    EXPECT_EQ(fs::file_size(dir_ / "new.dat"), 3u);
}

}  // namespace
