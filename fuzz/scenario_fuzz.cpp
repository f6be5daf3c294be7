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
        return 0;
    }
    for (std::size_t i = 1; i < scenario.actions.size(); ++i)
        if (scenario.actions[i].frame < scenario.actions[i - 1].frame) std::abort();
    for (const auto& action : scenario.actions)
        if (action.frame < 0 || action.text.empty()) std::abort();
    return 0;
}
