// Modal prompts without a screen: each is written to the trace and answered at once from the
// scenario's queued answers (none queued: the dialog is cancelled, the menu dismissed).
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <deque>

#include "backend/headless/internal.h"
#include "services/debug.h"
#include "services/trace.h"

namespace kit::headless {
namespace {

// Two queues script the user's part: resetPrompts fills them, then popupMenu and deviceDialog each
// take one answer per call from the front of their own, so answers must be queued in the order the
// prompts open. An answer is checked against what the prompt offers; one that does not fit is
// traced as an error and counts as a dismissal or cancel, yet is still used up. The queues have no
// lock.
std::deque<DialogAnswer> dialogAnswers;
std::deque<unsigned> menuAnswers;

std::string lower(std::string text) {
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char can hold.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Ignores case; an empty part is found in any text.
bool contains(const std::string& text, const std::string& part) {
    return lower(text).find(lower(part)) != std::string::npos;
}

// Finds the device and mode that a `dialog choose` answer names; false (traced) when there is none.
bool choose(const DialogAnswer& answer, const std::vector<DialogDriver>& drivers, DialogChoice* choice) {
    bool deviceSeen = false;
    for (std::size_t d = 0; d < drivers.size(); ++d) {
        const std::vector<DialogDevice>& devices = drivers[d].devices;
        for (std::size_t v = 0; v < devices.size(); ++v) {
            const DialogDevice& device = devices[v];
            if (!contains(device.key, answer.device) && !contains(device.name, answer.device)) continue;
            // Set before the window and mode checks, so that the error below can tell an unknown
            // device from a known one lacking the mode.
            deviceSeen = true;
            // The search goes on after a near miss: if two devices match the name and only the
            // second can run windowed, a windowed answer picks the second.
            if (answer.windowed && !device.canWindow) continue;
            auto mode = std::find(device.modes.begin(), device.modes.end(), answer.mode);
            if (mode == device.modes.end()) continue;
            // The device index counts within its driver and the mode index within its device.
            // Nothing is written until all checks pass.
            choice->driver = static_cast<int>(d);
            choice->device = static_cast<int>(v);
            choice->mode = static_cast<int>(mode - device.modes.begin());
            choice->windowed = answer.windowed;
            return true;
        }
    }
    if (!deviceSeen)
        trace("dialog error: no device \"%s\"", traceQuote(answer.device.c_str()).c_str());
    else
        trace("dialog error: no device \"%s\" with mode %s %s", traceQuote(answer.device.c_str()).c_str(),
              traceQuote(answer.mode.c_str()).c_str(), answer.windowed ? "windowed" : "fullscreen");
    return false;
}

}  // namespace

void resetPrompts(std::vector<DialogAnswer> dialogs, std::vector<unsigned> menus) {
    // Replaces any answers left over from before.
    dialogAnswers.assign(dialogs.begin(), dialogs.end());
    menuAnswers.assign(menus.begin(), menus.end());
}

void messageBox(const char* text, const char* caption, unsigned flags) {
    trace("msgbox flags=0x%x caption=\"%s\" text=\"%s\"", flags, traceQuote(caption).c_str(), traceQuote(text).c_str());
    debugLine("message box \"%s\": %s", caption ? caption : "", text ? text : "");
}

unsigned popupMenu(const std::vector<MenuItem>& items, int screenX, int screenY) {
    trace("popup %d %d", screenX, screenY);
    unsigned id = 0;
    if (!menuAnswers.empty()) {
        id = menuAnswers.front();
        menuAnswers.pop_front();
    }
    // Zero means dismissed and needs no matching item. With items 5 and 6, an answer of 7 is
    // traced as an error and returns 0.
    if (id != 0 && std::none_of(items.begin(), items.end(),
                                [id](const MenuItem& item) { return !item.separator && item.id == id; })) {
        trace("popup error: no item %u", id);
        id = 0;
    }
    trace("popup -> %u", id);
    return id;
}

bool deviceDialog(const char* title, const std::vector<DialogDriver>& drivers, DialogChoice* choice) {
    const std::string quoted = traceQuote(title);
    trace("dialog \"%s\" open", quoted.c_str());
    DialogAnswer answer;  // cancel when none is queued
    if (!dialogAnswers.empty()) {
        answer = dialogAnswers.front();
        dialogAnswers.pop_front();
    }
    // A plain ok leaves *choice as the caller set it.
    bool ok = answer.kind == DialogAnswerKind::Ok;
    if (answer.kind == DialogAnswerKind::Choose) {
        // Works on a copy, so a null choice still has its answer checked and traced.
        DialogChoice chosen = choice != nullptr ? *choice : DialogChoice{};
        ok = choose(answer, drivers, &chosen);
        if (ok && choice != nullptr) *choice = chosen;
    }
    trace("dialog \"%s\" -> %d", quoted.c_str(), ok ? 1 : 0);
    return ok;
}

}  // namespace kit::headless
