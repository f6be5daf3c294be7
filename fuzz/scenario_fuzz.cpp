// Fuzz target: any text through the headless backend's scenario parser. A scenario it accepts must
// come out in delivery order, and one it refuses must say where.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "backend/headless/headless.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    kit::headless::Scenario scenario;
    const std::string error = kit::headless::parseScenario(text, "fuzz.txt", &scenario);
    // The capture tool checks a scenario without keeping it: the same verdict either way.
    if (kit::headless::parseScenario(text, "fuzz.txt", nullptr) != error) std::abort();
    if (!error.empty()) {
        if (error.rfind("scenario fuzz.txt:", 0) != 0) std::abort();
        // A bad word is quoted short and escaped: one line, however long or strange the input.
        if (error.size() > 400) std::abort();
        for (const char c : error)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) std::abort();
        return 0;
    }
    for (const auto& action : scenario.actions)
        if (action.x < -32768 || action.x > 32767 || action.y < -32768 || action.y > 32767 || action.w < 0 ||
            action.w > 32767 || action.h < 0 || action.h > 32767)
            std::abort();
    if (scenario.clockStep > 1000) std::abort();
    for (std::size_t i = 1; i < scenario.actions.size(); ++i)
        if (scenario.actions[i].frame < scenario.actions[i - 1].frame) std::abort();
    for (const auto& action : scenario.actions)
        if (action.frame < 0 || action.text.empty()) std::abort();
    return 0;
}
