// Which backend the kit runs on, from the environment or from a tool's choice, and what the process
// answers on its command line. Each choice runs in a fresh process, since it is made once per process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "backend/backend.h"
#include "services/settings.h"
#include "win32/usage.h"

namespace {

struct Case {
    const char* backendVar;  // null: unset
    const char* display;
    const char* wayland;
    const char* expected;    // "sdl" or "headless"
    const char* videoDriver = nullptr;  // SDL_VIDEODRIVER
};

void ChooseAndExit(const Case& c) {
    auto set = [](const char* name, const char* value) {
        if (value != nullptr) setenv(name, value, 1);
        else unsetenv(name);
    };
    set("QUILLBROOK_BACKEND", c.backendVar);
    set("DISPLAY", c.display);
    set("WAYLAND_DISPLAY", c.wayland);
    set("SDL_VIDEODRIVER", c.videoDriver);
    kit::readSettings();
    const kit::Backend* chosen = &kit::backend();
    const kit::Backend* want = std::string(c.expected) == "sdl" ? &kit::sdlBackend() : &kit::headlessBackend();
    std::exit(chosen == want ? 0 : 1);
}

TEST(BackendSelection, FromTheEnvironment) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Case cases[] = {
        {"headless", ":0", nullptr, "headless"},
        {"sdl", nullptr, "wayland-0", "sdl"},
        {nullptr, ":0", nullptr, "sdl"},
        {nullptr, nullptr, "wayland-0", "sdl"},
        {"", "", "wayland-0", "sdl"},  // empty counts as unset
        {"sdl", nullptr, nullptr, "sdl", "offscreen"},  // a driver named on purpose needs no display
    };
    for (const Case& c : cases)
        EXPECT_EXIT(ChooseAndExit(c), ::testing::ExitedWithCode(0), "") << (c.backendVar ? c.backendVar : "(unset)");
    EXPECT_EXIT(ChooseAndExit({"vulkan", nullptr, nullptr, "headless"}), ::testing::ExitedWithCode(2),
                "unknown backend \"vulkan\" in QUILLBROOK_BACKEND");
}

TEST(BackendSelection, WithoutADisplaySaysSoAndHowToRecord) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // By default and when sdl is asked for: one line, status 1, instead of frames nobody sees.
    const char* message = "^quillbrook: no display found .*quillbrook-capture or scripts/run.*QUILLBROOK_BACKEND=headless\n$";
    for (const char* named : {static_cast<const char*>(nullptr), "", "sdl"})
        EXPECT_EXIT(ChooseAndExit({named, "", nullptr, "sdl"}), ::testing::ExitedWithCode(1), message)
            << (named ? named : "(unset)");
}

TEST(BackendSelection, ForcedByName) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("QUILLBROOK_BACKEND", "sdl", 1);
            kit::readSettings();
            kit::selectBackend("headless");
            std::exit(&kit::backend() == &kit::headlessBackend() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(kit::selectBackend("gdi"), ::testing::ExitedWithCode(2), "unknown backend \"gdi\"");
}

TEST(CommandLine, HelpAndVersionAnswerOtherArgumentsStayThePrograms) {
    struct Case {
        std::vector<const char*> args;
        bool answered;
        std::vector<const char*> output;  // what standard output holds, in part
        const char* error;                // standard error, whole
    } cases[] = {
        {{"quillbrook"}, false, {}, ""},
        {{"quillbrook", "stray", "/x"}, false, {}, ""},
        // A mistyped option still starts the intro, but says so, once.
        {{"quillbrook", "--verison", "-v"}, false, {},
         "quillbrook: unknown option --verison (ignored); see quillbrook --help\n"},
        {{"quillbrook", "--version"}, true, {"quillbrook 1."}, ""},
        {{"quillbrook", "--help"}, true,
         {"Usage: quillbrook", "Alt+Enter", "Pelmora.dat", "Brimvale2.mod", "QUILLBROOK_BACKEND", "web",
          "QUILLBROOK_TRACE=FILE            a line per event", "quillbrook-capture records the intro as a video"},
         ""},
        {{"quillbrook", "stray", "-h"}, true, {"Usage: quillbrook"}, ""},
    };
    for (Case& c : cases) {
        c.args.push_back(nullptr);
        int code = -1;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        bool answered = kit::answerCommandLine(int(c.args.size()) - 1, const_cast<char**>(c.args.data()), &code);
        std::string err = testing::internal::GetCapturedStderr();
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(answered, c.answered) << c.args[0];
        EXPECT_EQ(err, c.error);
        if (!answered) {
            EXPECT_EQ(out, "");
            continue;
        }
        EXPECT_EQ(code, 0);
        for (const char* part : c.output) EXPECT_NE(out.find(part), std::string::npos) << part << " in\n" << out;
        // Nothing reads a frames folder: the help does not offer one.
        EXPECT_EQ(out.find("FRAMES_DIR"), std::string::npos);
    }
}

}  // namespace
