// Message boxes: a window of their own, centred on the intro's window, with the text and an OK button,
// while the intro's window keeps its last frame painted. Standard error where no display can show one.
#include <cstdio>
#include <cstring>

#include "backend/sdl/sdl_modal.h"

namespace kit::sdl {

namespace {

bool visibleDisplay() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
}

// True once OK is pressed.
bool draw(const ModalLoop& loop, const char* text, Uint32 icon, ImVec2* size) {
    ImGui::SetNextWindowPos(loop.origin());
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, loop.inside() ? 1.0f : 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(16, 14));
    bool open = true;  // inside the intro's window the title bar has a close box, which answers as OK does
    ImGui::Begin(loop.windowName("kit-message-box").c_str(), loop.inside() ? &open : nullptr, promptWindowFlags(loop));
    if (icon != SDL_MESSAGEBOX_INFORMATION) {
        // A plain mark in the platform's colours: red for an error, amber for a warning.
        const ImU32 colour = icon == SDL_MESSAGEBOX_ERROR ? IM_COL32(200, 30, 30, 255) : IM_COL32(230, 160, 0, 255);
        ImVec2 at = ImGui::GetCursorScreenPos();
        ImGui::GetWindowDrawList()->AddCircleFilled(ImVec2(at.x + 12, at.y + 12), 12.0f, colour);
        ImGui::GetWindowDrawList()->AddText(ImVec2(at.x + 9, at.y + 5), IM_COL32(255, 255, 255, 255), "!");
        ImGui::Dummy(ImVec2(24, 24));
        ImGui::SameLine(0, 14);
    }
    ImGui::TextUnformatted(text);
    ImGui::Dummy(ImVec2(0, 8));
    const float buttonW = 80.0f;
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - buttonW));
    bool ok = ImGui::Button("OK", ImVec2(buttonW, 0)) || !open;
    ImGui::SetItemDefaultFocus();
    *size = ImGui::GetWindowSize();
    ImGui::End();
    ImGui::PopStyleVar(2);
    return ok;
}

}  // namespace

void messageBox(const char* text, const char* caption, unsigned flags) {
    text = text ? text : "";
    caption = caption ? caption : "";
    Uint32 icon = SDL_MESSAGEBOX_INFORMATION;
    switch (flags & 0xF0) {
    case 0x10: icon = SDL_MESSAGEBOX_ERROR; break;    // MB_ICONERROR
    case 0x30: icon = SDL_MESSAGEBOX_WARNING; break;  // MB_ICONWARNING
    default: break;
    }
    if (state().initialized && visibleDisplay()) {
        ModalLoop loop(ModalLoop::Kind::Dialog, caption);
        if (loop.ok()) {
            ImVec2 size;
            loop.layOutAndShow(
                [&] {
                    draw(loop, text, icon, &size);
                    loop.fit(size);
                },
                centredOnIntro);
            for (;;) {
                if (loop.ownerGone()) break;  // the text still goes to standard error below
                SDL_Event e;
                while (loop.next(&e)) {
                    if (e.type == SDL_QUIT) return;
                    if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE && !loop.inside() &&
                        e.window.windowID == SDL_GetWindowID(loop.window()))
                        return;
                    if (e.type != SDL_KEYDOWN) continue;
                    const SDL_Keycode key = e.key.keysym.sym;
                    if (key == SDLK_RETURN || key == SDLK_KP_ENTER || key == SDLK_ESCAPE || key == SDLK_SPACE) return;
                }
                loop.beginFrame();
                bool done = draw(loop, text, icon, &size);
                loop.endFrame(true);
                if (done) return;
            }
        }
    }
    std::fprintf(stderr, "%s: %s\n", caption, text);
    std::fflush(stderr);
}

}  // namespace kit::sdl
