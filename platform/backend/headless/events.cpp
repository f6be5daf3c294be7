// Input from the scenario: each `at N` action becomes an event once N frames are presented. A
// program that waits gets the next action at once, and a run always ends: after the frame limit,
// or when the actions run out, the window is closed as by its close box; a program that turns its
// loop without ever getting a frame out is stopped.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "backend/headless/internal.h"
#include "kitres.h"
#include "services/faults.h"
#include "services/files.h"
#include "services/settings.h"
#include "services/trace.h"

namespace kit::headless {
namespace {

// Close requests given to a program that keeps waiting after its input ran out, before it is stopped.
constexpr int maxIdleCloses = 3;
// A program that never gets a frame out (a failure injected for ever) never meets the frame limit:
// it is stopped after this many turns of its message loop (polls that found nothing) without a
// frame, far more than any rebuild or recovery takes, whatever the frame limit.
constexpr int maxStalledTurns = 1000;

std::vector<Action> actions;
std::size_t nextAction = 0;
std::size_t capturesEnd = 0;  // one past the last capture action
int frameLimit = 3600;
int limitCloseAt = -1;  // the frame count at which the frame limit's close request was last given
int idleCloses = 0;
int stalledTurns = 0;
int framesAtLastTurn = 0;
bool keyUpPending = false;
Event keyUp;

Event closeRequest() {
    Event event;
    event.type = EventType::CloseRequest;
    return event;
}

// What a capture must not be written over: the run's inputs and its other outputs; "" when free.
std::string runFileAt(const std::string& file) {
    for (std::size_t i = 0; i < kitDataFileCount; ++i)
        if (sameFile(file, kitDataFiles[i])) return std::string("the input ") + kitDataFiles[i];
    if (const std::string& scenario = settings().scenario; !scenario.empty() && sameFile(file, scenario))
        return "the scenario " + traceName(scenario);
    if (const std::string trace = traceFileName(); !trace.empty() && sameFile(file, trace))
        return "the trace " + traceName(trace);
    if (!wavFile().empty() && sameFile(file, wavFile())) return "the recording " + traceName(wavFile());
    return {};
}

void capture(const std::string& file) {
    const std::string shown = traceName(file);
    const Frame* frame = lastFrame();
    std::string reason;
    if (frame == nullptr) {
        reason = "no frame yet";
    } else if (const std::string taken = runFileAt(file); !taken.empty()) {
        reason = "would write over " + taken;
    } else if (savePng(*frame, file, &reason)) {
        trace("capture %s", shown.c_str());
        return;
    }
    trace("capture %s failed: %s", shown.c_str(), reason.c_str());
    std::fprintf(stderr, "headless: capture %s: %s\n", shown.c_str(),
                 frame == nullptr ? "no frame has been presented yet" : reason.c_str());
}

// The action as an event; false for an action the backend performs itself.
bool toEvent(const Action& action, Event* event) {
    *event = Event{};
    switch (action.kind) {
        case ActionKind::Key:
            event->type = EventType::KeyDown;
            event->vk = action.vk;
            event->alt = action.alt;
            keyUp = *event;
            keyUp.type = EventType::KeyUp;
            keyUpPending = true;
            break;
        case ActionKind::RightClick:
            event->type = EventType::RightClick;
            event->x = action.x;
            event->y = action.y;
            break;
        case ActionKind::Close: event->type = EventType::CloseRequest; break;
        case ActionKind::Minimise: event->type = EventType::Minimized; break;
        case ActionKind::Restore: event->type = EventType::Restored; break;
        case ActionKind::Resize:
            event->type = EventType::Resized;
            event->w = action.w;
            event->h = action.h;
            break;
        case ActionKind::Move:
            event->type = EventType::Moved;
            event->x = action.x;
            event->y = action.y;
            break;
        case ActionKind::LoseSurfaces:
            // A fault, not input: the kit takes it with this empty event, at the input's moment.
            addFault(Fault::LoseSurfaces, 0, 1);
            break;
        case ActionKind::Capture: capture(action.file); return false;
        case ActionKind::Rename:
            // Files beside the program come and go between rebuilds.
            trace("rename %s %s%s", traceName(action.file).c_str(), traceName(action.target).c_str(),
                  std::rename(action.file.c_str(), action.target.c_str()) == 0 ? "" : " failed");
            return false;
    }
    trace("input %s", traceName(action.text).c_str());
    return true;
}

// The next action that is due (or, with anyTime, the next at all) as an event.
bool nextEvent(Event* event, bool anyTime) {
    if (keyUpPending) {
        keyUpPending = false;
        *event = keyUp;
        return true;
    }
    while (nextAction < actions.size() && (anyTime || actions[nextAction].frame <= presentedFrames())) {
        if (toEvent(actions[nextAction++], event)) return true;
    }
    return false;
}

// One more turn of the message loop that found nothing to do; a run that makes no frames ends here.
void countTurn() {
    if (presentedFrames() != framesAtLastTurn) {
        framesAtLastTurn = presentedFrames();
        stalledTurns = 0;
    }
    if (++stalledTurns < maxStalledTurns) return;
    trace("stopped: %d turns of the message loop without a frame", maxStalledTurns);
    std::fprintf(stderr, "headless: %d turns of the message loop without a frame after frame %d; stopping the run\n",
                 maxStalledTurns, framesAtLastTurn);
    endRun("the intro stopped making frames");
}

}  // namespace

void resetEvents(std::vector<Action> scenarioActions, int maxFrames) {
    actions = std::move(scenarioActions);
    nextAction = 0;
    capturesEnd = 0;
    for (std::size_t i = 0; i < actions.size(); ++i)
        if (actions[i].kind == ActionKind::Capture) capturesEnd = i + 1;
    frameLimit = maxFrames;
    limitCloseAt = -1;
    idleCloses = 0;
    stalledTurns = 0;
    framesAtLastTurn = 0;
    keyUpPending = false;
}

bool capturePending() { return nextAction < capturesEnd; }

namespace {

bool pollOnce(Event* event) {
    if (presentedFrames() >= frameLimit) {
        if (keyUpPending) return nextEvent(event, false);
        // One close request per presented frame: a loop that polls until empty still ends.
        if (limitCloseAt == presentedFrames()) return false;
        limitCloseAt = presentedFrames();
        trace("input close (frame limit %d)", frameLimit);
        *event = closeRequest();
        return true;
    }
    return nextEvent(event, false);
}

}  // namespace

bool pollEvent(Event* event) {
    if (pollOnce(event)) return true;
    countTurn();
    return false;
}

bool waitEvent(Event* event) {
    if (pollOnce(event)) return true;
    if (presentedFrames() < frameLimit && nextEvent(event, true)) return true;
    if (++idleCloses > maxIdleCloses) {
        std::fprintf(stderr, "headless: the program still waits for input after %d close requests; stopping it\n",
                     maxIdleCloses);
        endRun("the intro did not close");
    }
    trace("input close (no more input)");
    *event = closeRequest();
    return true;
}

}  // namespace kit::headless
