// Which backend the kit runs on, from the environment or from a tool's choice. Each case runs in a
// fresh process, since the choice is made once per process.
#include <gtest/gtest.h>

#include <cstdlib>

#include "backend/backend.h"
#include "services/settings.h"

namespace {

struct Case {
    const char* backendVar;  // null: unset
    const char* display;
    const char* wayland;
    const char* expected;    // "sdl", "headless" or null for exit code 2
};

void ChooseAndExit(const Case& c) {
    auto set = [](const char* name, const char* value) {
        if (value != nullptr) setenv(name, value, 1);
        else unsetenv(name);
    };
    set("QUILLBROOK_BACKEND", c.backendVar);
    set("DISPLAY", c.display);
    set("WAYLAND_DISPLAY", c.wayland);
    kit::readSettings();
    const kit::Backend* chosen = &kit::backend();
    const kit::Backend* want = std::string(c.expected) == "sdl" ? &kit::sdlBackend() : &kit::headlessBackend();
    std::exit(chosen == want ? 0 : 1);
}

TEST(BackendSelection, FromTheEnvironment) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Case cases[] = {
        {"headless", ":0", nullptr, "headless"},
        {"sdl", nullptr, nullptr, "sdl"},
        {nullptr, ":0", nullptr, "sdl"},
        {nullptr, nullptr, "wayland-0", "sdl"},
        {nullptr, nullptr, nullptr, "headless"},
        {"", "", "", "headless"},  // empty counts as unset
    };
    for (const Case& c : cases)
        EXPECT_EXIT(ChooseAndExit(c), ::testing::ExitedWithCode(0), "") << (c.backendVar ? c.backendVar : "(unset)");
    EXPECT_EXIT(ChooseAndExit({"vulkan", nullptr, nullptr, "headless"}), ::testing::ExitedWithCode(2),
                "unknown backend \"vulkan\" in QUILLBROOK_BACKEND");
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

}  // namespace
