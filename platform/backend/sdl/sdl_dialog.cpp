// The device dialog: driver, device, display mode and windowed choice, confirmed or cancelled. Tab and
// Shift+Tab move the focus through the controls; Space works the focused one and arrows move within an
// open list (both through ImGui's keyboard navigation); Enter is OK (Cancel when it has the focus, the
// highlighted entry in an open list) and Esc cancels (or closes the open list).
#include <imgui_internal.h>

#include <algorithm>

#include "backend/sdl/sdl_modal.h"

namespace kit::sdl {

namespace {

enum class Outcome { Open, Ok, Cancel };

// The controls in Tab order, as the last frame drew them.
enum Control { DriverList, DeviceList, ModeList, Windowed, OkButton, CancelButton, Controls };
struct Focus {
    ImGuiID ids[Controls] = {};
    bool enabled[Controls] = {};
    int want = DriverList;  // a focus to give in the next frame, or -1

    // The control with the focus, counting one given but not yet shown.
    int focused() const { return want >= 0 ? want : current(); }
    int current() const {
        for (int i = 0; i < Controls; ++i)
            if (ids[i] != 0 && ids[i] == GImGui->NavId) return i;
        return -1;
    }
    void move(int direction) {
        int i = focused();
        if (i < 0) i = direction > 0 ? Controls - 1 : 0;
        for (int tries = 0; tries < Controls; ++tries) {
            i = (i + direction + Controls) % Controls;
            if (enabled[i]) break;
        }
        want = i;
    }
    void note(Control c, const char* label, bool on = true) {
        ids[c] = ImGui::GetID(label);  // the id ImGui gives the control of that label
        enabled[c] = on;
    }
    // Gives the wanted control ImGui's navigation focus, shown as the highlight frame around it.
    void apply() {
        if (want < 0 || ids[want] == 0) return;
        ImGui::SetFocusID(ids[want], ImGui::GetCurrentWindow());
        GImGui->NavDisableHighlight = false;
        want = -1;
    }
};

const DialogDevice* deviceOf(const std::vector<DialogDriver>& drivers, const DialogChoice& c) {
    if (c.driver < 0 || c.driver >= int(drivers.size())) return nullptr;
    const auto& devices = drivers[c.driver].devices;
    return c.device >= 0 && c.device < int(devices.size()) ? &devices[c.device] : nullptr;
}

// Keeps every index inside its list (0 for an empty one) and the windowed choice to devices that can.
void settle(const std::vector<DialogDriver>& drivers, DialogChoice* c) {
    auto clampTo = [](int v, std::size_t n) { return n == 0 ? 0 : std::clamp(v, 0, int(n) - 1); };
    c->driver = clampTo(c->driver, drivers.size());
    c->device = drivers.empty() ? 0 : clampTo(c->device, drivers[c->driver].devices.size());
    const DialogDevice* d = deviceOf(drivers, *c);
    c->mode = d ? clampTo(c->mode, d->modes.size()) : 0;
    if (!d || !d->canWindow) c->windowed = false;
}

// A labelled combo over names; true when the user picked another entry.
bool combo(const char* label, const char* id, const std::vector<std::string>& names, int* index, bool* open) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(label);
    ImGui::SameLine(110.0f);
    ImGui::SetNextItemWidth(300.0f);
    bool changed = false;
    const char* preview = *index < int(names.size()) ? names[*index].c_str() : "";
    if (ImGui::BeginCombo(id, preview)) {
        *open = true;
        for (int i = 0; i < int(names.size()); ++i) {
            ImGui::PushID(i);
            bool selected = i == *index;
            if (ImGui::Selectable(names[i].c_str(), selected) && !selected) {
                *index = i;
                changed = true;
            }
            if (selected) ImGui::SetItemDefaultFocus();
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    return changed;
}

// The dialog fills its own window, whose frame carries the title (or, inside the intro's window, is
// framed and titled itself).
Outcome draw(const ModalLoop& loop, const std::vector<DialogDriver>& drivers, DialogChoice* c, bool* comboOpen,
             Focus* focus, ImVec2* size) {
    *comboOpen = false;
    ImGui::SetNextWindowPos(loop.origin());
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, loop.inside() ? 1.0f : 0.0f);
    bool open = true;  // inside the intro's window the title bar has a close box, which cancels
    ImGui::Begin(loop.windowName("kit-device-dialog").c_str(), loop.inside() ? &open : nullptr, promptWindowFlags(loop));

    std::vector<std::string> names;
    for (const DialogDriver& d : drivers) names.push_back(d.name);
    const bool driverChanged = combo("Driver:", "##driver", names, &c->driver, comboOpen);
    focus->note(DriverList, "##driver");
    if (driverChanged) {
        c->device = 0;
        c->mode = 0;
    }

    names.clear();
    if (c->driver < int(drivers.size()))
        for (const DialogDevice& d : drivers[c->driver].devices) names.push_back(d.name);
    const DialogDevice* before = deviceOf(drivers, *c);
    const bool deviceChanged = combo("Device:", "##device", names, &c->device, comboOpen);
    focus->note(DeviceList, "##device");
    if (deviceChanged) {
        // Keep the display mode where the new device has it too.
        const DialogDevice* after = deviceOf(drivers, *c);
        int mode = 0;
        if (before && after && c->mode < int(before->modes.size())) {
            auto it = std::find(after->modes.begin(), after->modes.end(), before->modes[c->mode]);
            if (it != after->modes.end()) mode = int(it - after->modes.begin());
        }
        c->mode = mode;
    }
    settle(drivers, c);

    const DialogDevice* device = deviceOf(drivers, *c);
    names = device ? device->modes : std::vector<std::string>{};
    combo("Display mode:", "##mode", names, &c->mode, comboOpen);
    focus->note(ModeList, "##mode");

    ImGui::Spacing();
    bool canWindow = device && device->canWindow;
    ImGui::BeginDisabled(!canWindow);
    ImGui::Checkbox("Windowed mode", &c->windowed);
    focus->note(Windowed, "Windowed mode", canWindow);
    ImGui::EndDisabled();

    ImGui::Separator();
    Outcome outcome = Outcome::Open;
    float buttonsW = 2 * 80.0f + ImGui::GetStyle().ItemSpacing.x;
    ImGui::SetCursorPosX(ImGui::GetWindowContentRegionMax().x - buttonsW);
    if (ImGui::Button("OK", ImVec2(80, 0))) outcome = Outcome::Ok;
    focus->note(OkButton, "OK");
    ImGui::SameLine();
    if (ImGui::Button("Cancel", ImVec2(80, 0)) || !open) outcome = Outcome::Cancel;
    focus->note(CancelButton, "Cancel");
    focus->apply();
    *size = ImGui::GetWindowSize();
    ImGui::End();
    ImGui::PopStyleVar();
    return outcome;
}

}  // namespace

SDL_Point centredOnIntro(ImVec2 size) {
    State& s = state();
    SDL_Rect over = displayBounds();
    if (s.window && (SDL_GetWindowFlags(s.window) & SDL_WINDOW_SHOWN)) {
        SDL_GetWindowPosition(s.window, &over.x, &over.y);
        SDL_GetWindowSize(s.window, &over.w, &over.h);
    }
    return SDL_Point{over.x + (over.w - int(size.x)) / 2, over.y + (over.h - int(size.y)) / 2};
}

bool deviceDialog(const char* title, const std::vector<DialogDriver>& drivers, DialogChoice* choice) {
    if (!choice || !state().initialized) return false;
    ModalLoop loop(ModalLoop::Kind::Dialog, title ? title : "");
    if (!loop.ok()) return false;

    DialogChoice c = *choice;
    settle(drivers, &c);
    bool comboOpen = false;
    Focus focus;
    ImVec2 size;
    loop.layOutAndShow(
        [&] {
            draw(loop, drivers, &c, &comboOpen, &focus, &size);
            loop.fit(size);
        },
        centredOnIntro);
    for (;;) {
        if (loop.ownerGone()) return false;
        SDL_Event e;
        while (loop.next(&e)) {
            if (e.type == SDL_QUIT) return false;
            // The dialog's own close box cancels; the intro's does nothing while the dialog is up.
            if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE && !loop.inside() &&
                e.window.windowID == SDL_GetWindowID(loop.window()))
                return false;
            // Keys come to whichever of the two windows has the focus.
            if (e.type == SDL_KEYDOWN) loop.queueKey(e.key.keysym);
        }
        SDL_Keysym k;
        if (loop.nextKey(&k)) {
            const bool enter = k.sym == SDLK_RETURN || k.sym == SDLK_KP_ENTER;
            if (comboOpen) {
                // An open list takes the keys: Enter picks the highlighted entry, Esc closes it.
                if (k.sym != SDLK_TAB) loop.feedKey(enter ? SDL_SCANCODE_SPACE : k.scancode);
            } else if (k.sym == SDLK_ESCAPE) {
                return false;
            } else if (k.sym == SDLK_TAB) {
                focus.move((k.mod & KMOD_SHIFT) ? -1 : +1);
            } else if (enter) {
                if (focus.focused() == CancelButton) return false;
                *choice = c;
                return true;
            } else {
                loop.feedKey(k.scancode);
            }
        }
        loop.beginFrame();
        Outcome outcome = draw(loop, drivers, &c, &comboOpen, &focus, &size);
        loop.endFrame(true);
        if (outcome == Outcome::Ok) {
            *choice = c;
            return true;
        }
        if (outcome == Outcome::Cancel) return false;
    }
}

}  // namespace kit::sdl
