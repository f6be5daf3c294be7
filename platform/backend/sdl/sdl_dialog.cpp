// The device dialog: driver, device, display mode and windowed choice, confirmed or cancelled.
#include <algorithm>

#include "backend/sdl/sdl_modal.h"

namespace kit::sdl {

namespace {

enum class Outcome { Open, Ok, Cancel };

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

Outcome draw(const std::string& title, const std::vector<DialogDriver>& drivers, DialogChoice* c, bool* comboOpen) {
    ImGuiIO& io = ImGui::GetIO();
    *comboOpen = false;
    ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f), ImGuiCond_Always,
                            ImVec2(0.5f, 0.5f));
    bool open = true;
    ImGui::Begin(title.c_str(), &open,
                 ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove);

    std::vector<std::string> names;
    for (const DialogDriver& d : drivers) names.push_back(d.name);
    if (combo("Driver:", "##driver", names, &c->driver, comboOpen)) {
        c->device = 0;
        c->mode = 0;
    }

    names.clear();
    if (c->driver < int(drivers.size()))
        for (const DialogDevice& d : drivers[c->driver].devices) names.push_back(d.name);
    const DialogDevice* before = deviceOf(drivers, *c);
    if (combo("Device:", "##device", names, &c->device, comboOpen)) {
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

    ImGui::Spacing();
    bool canWindow = device && device->canWindow;
    ImGui::BeginDisabled(!canWindow);
    ImGui::Checkbox("Windowed mode", &c->windowed);
    ImGui::EndDisabled();

    ImGui::Separator();
    Outcome outcome = Outcome::Open;
    float buttonsW = 2 * 80.0f + ImGui::GetStyle().ItemSpacing.x;
    ImGui::SetCursorPosX(ImGui::GetWindowContentRegionMax().x - buttonsW);
    if (ImGui::Button("OK", ImVec2(80, 0))) outcome = Outcome::Ok;
    ImGui::SameLine();
    if (ImGui::Button("Cancel", ImVec2(80, 0))) outcome = Outcome::Cancel;
    ImGui::End();
    return open ? outcome : Outcome::Cancel;
}

}  // namespace

bool deviceDialog(const char* title, const std::vector<DialogDriver>& drivers, DialogChoice* choice) {
    State& s = state();
    if (!choice || !s.window) return false;
    ModalLoop loop;
    if (!loop.ok()) return false;

    DialogChoice c = *choice;
    settle(drivers, &c);
    // The title shows as given; the id after "###" keeps the window the same whatever the title says.
    const std::string window = std::string(title ? title : "") + "###kit-device-dialog";
    bool comboOpen = false;
    for (;;) {
        SDL_Event e;
        while (loop.next(&e)) {
            if (e.type == SDL_QUIT) return false;
            if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE) return false;
            // With a list open the keys belong to the list.
            if (e.type == SDL_KEYDOWN && !comboOpen) {
                SDL_Keycode key = e.key.keysym.sym;
                if (key == SDLK_ESCAPE) return false;
                if (key == SDLK_RETURN || key == SDLK_KP_ENTER) {
                    *choice = c;
                    return true;
                }
            }
        }
        loop.beginFrame();
        Outcome outcome = draw(window, drivers, &c, &comboOpen);
        loop.endFrame();
        if (outcome == Outcome::Ok) {
            *choice = c;
            return true;
        }
        if (outcome == Outcome::Cancel) return false;
    }
}

}  // namespace kit::sdl
