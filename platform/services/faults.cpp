// Injected platform failures: the table of what can fail, and the pending ones with the code to
// fail with and how many times (or forever).
#include "services/faults.h"

#include <array>
#include <climits>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "d3d.h"
#include "d3dframe.h"
#include "ddraw.h"
#include "sound/errors.h"

namespace kit {
namespace {

using enum Fault;
constexpr FaultCodes H = FaultCodes::HResult;
constexpr FaultCodes None = FaultCodes::None;

// Each row holds the fault, the name it is asked for by, the code it fails with by default, the
// kind of code it accepts, and a description. faultKind indexes this table by the enum's value, so
// a new row has to go at its enumerator's position. A name ending in a colon takes an argument
// after it.
constexpr std::array kinds = {
    FaultKind{Enumeration, "enumeration", EnumerationFailed, H, "the device enumeration"},
    FaultKind{InitDDraw, "init-ddraw", NoDirectDraw, H, "creating the DirectDraw object"},
    FaultKind{InitCooperative, "init-cooperative", NoCooperativeLevel, H, "setting the cooperative level"},
    FaultKind{InitDisplayMode, "init-displaymode", BadDisplayMode, H, "setting the full-screen display mode"},
    FaultKind{InitPrimary, "init-primary", NoPrimary, H, "creating the primary surface"},
    FaultKind{InitClipper, "init-clipper", NoClipper, H, "creating the window's clipper"},
    FaultKind{InitBackBuffer, "init-backbuffer", NoBackBuffer, H, "creating the back buffer"},
    FaultKind{InitD3D, "init-d3d", NoDirect3D, H, "getting the Direct3D object"},
    FaultKind{InitDevice, "init-device", No3DDevice, H, "creating the Direct3D device"},
    FaultKind{InitZBuffer, "init-zbuffer", NoZBuffer, H, "creating the z-buffer"},
    FaultKind{InitViewport, "init-viewport", NoViewport, H, "creating the viewport"},
    FaultKind{HardwareInit, "hardware-init", GenericInitError, H,
              "the simulated hardware device's set-up (with QUILLBROOK_HARDWARE=1)"},
    FaultKind{HardwareScene, "hardware-scene", D3DERR_MATERIAL_CREATE_FAILED, H,
              "the simulated hardware device's scene material (with QUILLBROOK_HARDWARE=1)"},
    FaultKind{SceneMaterial, "scene-material", D3DERR_MATERIAL_CREATE_FAILED, H, "creating the scene's material"},
    FaultKind{DestroyRefcount, "destroy-refcount", NonZeroRefCount, None,
              "releasing the environment reports references left over"},
    FaultKind{PresentLost, "present-lost", DDERR_SURFACELOST, H, "presenting a frame loses every surface"},
    FaultKind{LoseSurfaces, "lose-surfaces", 0, None,
              "every surface loses its memory at the next input (`at N lose-surfaces`)"},
    FaultKind{Restore, "restore", DDERR_SURFACELOST, H, "restoring a lost surface"},
    FaultKind{RestoreOffscreen, "restore-offscreen", DDERR_SURFACELOST, H,
              "restoring a lost plain off-screen surface (the canvas), not the buffers that are drawn into"},
    FaultKind{RenderTarget, "render-target", DDERR_SURFACELOST, H,
              "getting the render target in a frame (the frame fails: the render-error box, and the end)"},
    FaultKind{BeginScene, "begin-scene", DDERR_SURFACELOST, H,
              "opening the Direct3D scene in a frame (the firework is left out of that frame)"},
    FaultKind{CooperativeLevel, "cooperative-level", DDERR_NOEXCLUSIVEMODE, H, "the display test at the start of a frame"},
    FaultKind{LockBusy, "lock-busy", DDERR_WASSTILLDRAWING, H, "locking a surface reports it busy"},
    FaultKind{SoundStartup, "sound-startup", sound::errStartup, FaultCodes::SoundLibrary, "the sound library's start-up"},
    FaultKind{SoundInit, "sound-init", sound::errSoundDevice, FaultCodes::SoundLibrary, "the sound library's initialisation"},
    FaultKind{SoundLoad, "sound-load", sound::errLoadModule, FaultCodes::SoundLibrary, "loading a module"},
    FaultKind{NoResource, "no-resource:", 0, None,
              "the program's bitmap resource NAME is missing (a file of that name stands in)"},
};
// The count is measured against NoResource, so that has to stay the last enumerator.
static_assert(kinds.size() == static_cast<std::size_t>(NoResource) + 1, "one row per fault, in order");

// Runs at compile time: a row out of place stops the build instead of making faultKind return
// another fault's row.
constexpr bool inOrder() {
    for (std::size_t i = 0; i < kinds.size(); ++i)
        if (static_cast<std::size_t>(kinds[i].fault) != i) return false;
    return true;
}
static_assert(inOrder(), "rows in the enum's order");

// Decides whether a requested code would really read as a failure to the caller. An HRESULT fails
// when its sign bit is set, so 0 and 1 are both refused. With None no code qualifies, and
// takeFault falls back to the table's.
bool isFailure(FaultCodes codes, std::int32_t code) {
    switch (codes) {
        case FaultCodes::HResult: return code < 0;
        case FaultCodes::SoundLibrary: return code != sound::errOK && sound::isLibraryError(code);
        case FaultCodes::None: return false;
    }
    return false;
}

struct Pending {
    std::int32_t code;
    int remaining;  // -1: forever
};

// Each fault (with its argument) in a queue of its own, taken from the front: taking one costs the
// same however many are pending.
std::mutex faultMutex;
// Guarded by faultMutex. No queue is left empty between calls: takeFault reads front() unchecked,
// and faultPending takes a key's presence to mean something is pending.
std::map<std::pair<Fault, std::string>, std::deque<Pending>> pending;

}  // namespace

std::span<const FaultKind> faultKinds() { return kinds; }

const FaultKind& faultKind(Fault fault) { return kinds[static_cast<std::size_t>(fault)]; }

// Plain names must match exactly. "no-resource:LOGO" gives NoResource with the argument "LOGO",
// while "no-resource:" alone matches nothing. When nothing matches, the argument is left as it
// was.
std::optional<Fault> faultNamed(std::string_view name, std::string* argument) {
    for (const FaultKind& kind : kinds) {
        const std::string_view known = kind.name;
        if (known.ends_with(':')) {
            if (name.size() <= known.size() || !name.starts_with(known)) continue;
            if (argument != nullptr) *argument = name.substr(known.size());
            return kind.fault;
        }
        if (name != known) continue;
        // Clears what an earlier call may have left in the caller's string.
        if (argument != nullptr) argument->clear();
        return kind.fault;
    }
    return std::nullopt;
}

// The code is stored unchecked; takeFault judges it. A count of zero or less means forever, and
// such an entry is never used up, so whatever is queued behind it waits until clearFaults. Adding
// a code twice and then three times more leaves one entry of 5; a different code starts a new
// entry.
void addFault(Fault fault, std::int32_t code, int count, const std::string& argument) {
    std::lock_guard<std::mutex> hold(faultMutex);
    // This may create an empty queue, but one of the branches below fills it before the lock is
    // released.
    std::deque<Pending>& queue = pending[{fault, argument}];
    const int remaining = count <= 0 ? -1 : count;
    // The same failure again right after itself only counts on.
    if (!queue.empty() && queue.back().code == code && queue.back().remaining > 0 && remaining > 0 &&
        queue.back().remaining <= INT_MAX - remaining)
        queue.back().remaining += remaining;
    else
        queue.push_back({code, remaining});
}

// Uses up one occurrence of the oldest entry for exactly this fault and argument. On false, code
// is not written.
bool takeFault(Fault fault, std::int32_t* code, std::string_view argument) {
    std::lock_guard<std::mutex> hold(faultMutex);
    const auto found = pending.find({fault, std::string(argument)});
    if (found == pending.end()) return false;
    Pending& next = found->second.front();
    const FaultKind& kind = faultKind(fault);
    // A code that is no failure gives way to the row's default: InitDDraw queued with 0 fails with
    // NoDirectDraw. This has to come before the pop below, which destroys next.
    if (code != nullptr) *code = isFailure(kind.codes, next.code) ? next.code : kind.code;
    // An entry of -1 skips this and stays; an entry of 1 drops to 0 and is removed.
    if (next.remaining > 0 && --next.remaining == 0) {
        found->second.pop_front();
        if (found->second.empty()) pending.erase(found);
    }
    return true;
}

bool faultPending(Fault fault) {
    std::lock_guard<std::mutex> hold(faultMutex);
    // Keys sort by fault, then argument, and the empty string sorts first, so this finds the
    // fault's first entry whatever its argument. Nothing is used up.
    const auto first = pending.lower_bound({fault, std::string()});
    return first != pending.end() && first->first.first == fault;
}

void clearFaults() {
    std::lock_guard<std::mutex> hold(faultMutex);
    pending.clear();
}

}  // namespace kit
