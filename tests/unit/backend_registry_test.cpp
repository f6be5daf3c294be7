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
    const char* expected;    // "sdl", "headless" or "null"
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
    const std::string expected = c.expected;
    const kit::Backend* want = &kit::withDefaults(expected == "sdl"        ? kit::sdlBackend()
                                                  : expected == "headless" ? kit::headlessBackend()
                                                                           : kit::nullBackend());
    std::exit(chosen == want ? 0 : 1);
}

TEST(BackendSelection, FromTheEnvironment) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Case cases[] = {
        {"headless", ":0", nullptr, "headless"},
        {"null", nullptr, nullptr, "null"},  // the template needs no display
        {"sdl", nullptr, "wayland-0", "sdl"},
        {nullptr, ":0", nullptr, "sdl"},
        {nullptr, nullptr, "wayland-0", "sdl"},
        {"", "", "wayland-0", "sdl"},  // empty counts as unset
        {"sdl", nullptr, nullptr, "sdl", "offscreen"},  // a driver named on purpose needs no display
    };
    for (const Case& c : cases)
        EXPECT_EXIT(ChooseAndExit(c), ::testing::ExitedWithCode(0), "") << (c.backendVar ? c.backendVar : "(unset)");
    // A name this build lacks is refused with the names it has (the page is the browser build's only).
    for (const char* missing : {"vulkan", "web"})
        EXPECT_EXIT(ChooseAndExit({missing, nullptr, nullptr, "headless"}), ::testing::ExitedWithCode(2),
                    "unknown backend \"" + std::string(missing) + "\" in QUILLBROOK_BACKEND: use sdl, headless, null\n");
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
            std::exit(&kit::backend() == &kit::withDefaults(kit::headlessBackend()) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(kit::selectBackend("gdi"), ::testing::ExitedWithCode(2), "unknown backend \"gdi\"");
}

// A backend fills only what it has: the kit sees a default in every slot it left null, and the same
// filled table each time it asks.
TEST(BackendSelection, EmptySlotsTakeTheirDefaults) {
    kit::Backend bare = {};
    bare.name = "bare";
    bare.pollEvent = [](kit::Event*) { return false; };
    bare.waitEvent = [](kit::Event*) { return false; };
    bare.present = [](const kit::Frame&) {};
    bare.ticks = [] { return std::uint32_t(7); };
    const kit::Backend& b = kit::withDefaults(bare);
    EXPECT_EQ(&b, &kit::withDefaults(bare));
    EXPECT_EQ(b.ticks, bare.ticks) << "a filled slot stays";
    EXPECT_TRUE(b.init());
    EXPECT_TRUE(b.createWindow("t", 0, 0, 640, 480));
    b.setWindowGeometry(1, 2, 3, 4);
    b.showWindow(true);
    b.minimizeWindow();
    b.restoreWindow();
    b.setFullScreen(true, 640, 480);
    b.setIcon(nullptr, 0);
    b.setCursorVisible(false);
    int left = -1, top = -1, right = -1, bottom = -1, w = 0, h = 0;
    b.frameBorders(&left, &top, &right, &bottom);
    EXPECT_EQ(std::vector<int>({left, top, right, bottom}), std::vector<int>({0, 0, 0, 0}));
    b.desktopSize(&w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    EXPECT_EQ(b.desktopBitsPerPixel(), 32);
    b.messageBox("text", "caption", 0x10);
    EXPECT_EQ(b.popupMenu({{"&Exit", 1, false}}, 0, 0), 0u);
    kit::DialogChoice choice;
    EXPECT_FALSE(b.deviceDialog("title", {}, &choice));
    EXPECT_TRUE(b.openAudio(44100, nullptr, nullptr)) << "no sound device: a silent output, and the intro runs on";
    b.lockAudio();
    b.unlockAudio();
    b.closeAudio();
    b.destroyWindow();
    b.shutdown();

    kit::Backend noClock = bare;
    noClock.ticks = nullptr;
    EXPECT_DEATH(kit::withDefaults(noClock), "the bare backend lacks events, frames or a clock");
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
