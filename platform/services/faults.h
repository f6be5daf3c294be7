// Injected platform failures, so that tests and scenarios reach the program's error paths
// (headless scenarios: `fail WHAT [CODE] [COUNT]`, and `at N lose-surfaces`).
//
// One rule for CODE: when it is one of the operation's own failure codes (a failing HRESULT, or for
// the sound library one of its error numbers) the operation fails with it; any other CODE (0 by
// default, or a success) means the fault's default code in the table.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kit {

enum class Fault {
    Enumeration,
    InitDDraw,
    InitCooperative,
    InitDisplayMode,
    InitPrimary,
    InitClipper,
    InitBackBuffer,
    InitD3D,
    InitDevice,
    InitZBuffer,
    InitViewport,
    HardwareInit,
    HardwareScene,
    SceneMaterial,
    DestroyRefcount,
    PresentLost,
    LoseSurfaces,
    Restore,
    RestoreOffscreen,
    RenderTarget,
    BeginScene,
    CooperativeLevel,
    LockBusy,
    SoundStartup,
    SoundInit,
    SoundLoad,
    NoResource,
};

// Whose failure codes a fault's CODE is read as.
enum class FaultCodes { None, HResult, SoundLibrary };

struct FaultKind {
    Fault fault;
    const char* name;     // as a scenario writes it; "no-resource:" takes the resource's name after it
    std::int32_t code;    // the default failure code (0 where the fault returns none)
    FaultCodes codes;
    const char* meaning;  // one line: what fails
};

// Every fault, in the enum's order.
std::span<const FaultKind> faultKinds();
const FaultKind& faultKind(Fault fault);
// The fault a scenario names, with the name's argument (no-resource:NAME); none when unknown.
std::optional<Fault> faultNamed(std::string_view name, std::string* argument);

// COUNT <= 0: every time. The argument picks one resource for NoResource.
void addFault(Fault fault, std::int32_t code, int count, const std::string& argument = {});
// True when a failure of that kind (and argument) is pending, using up one occurrence; *code gets
// the code to fail with, by the rule above.
bool takeFault(Fault fault, std::int32_t* code = nullptr, std::string_view argument = {});
bool faultPending(Fault fault);
void clearFaults();

}  // namespace kit
