// Dear ImGui's context and the modal loop that runs it over the last frame.
#include "backend/sdl/sdl_modal.h"

#include <imgui_impl_sdl.h>
#include <imgui_impl_sdlrenderer.h>

#include <cfloat>
#include <cstring>

namespace kit::sdl {

namespace {

bool imguiReady = false;

// Light and square, close to the platform's own menus and dialogs.
void styleLikeTheDesktop() {
    ImGui::StyleColorsLight();
    ImGuiStyle& style = ImGui::GetStyle();
    style.WindowRounding = 0.0f;
    style.PopupRounding = 0.0f;
    style.FrameRounding = 0.0f;
    style.GrabRounding = 0.0f;
    style.WindowBorderSize = 1.0f;
    style.PopupBorderSize = 1.0f;
    style.FrameBorderSize = 1.0f;
    ImVec4* c = style.Colors;
    c[ImGuiCol_WindowBg] = ImVec4(0.94f, 0.94f, 0.94f, 1.0f);
    c[ImGuiCol_PopupBg] = ImVec4(0.98f, 0.98f, 0.98f, 1.0f);
    c[ImGuiCol_Border] = ImVec4(0.45f, 0.45f, 0.45f, 1.0f);
    c[ImGuiCol_TitleBg] = ImVec4(0.0f, 0.33f, 0.66f, 1.0f);
    c[ImGuiCol_TitleBgActive] = ImVec4(0.0f, 0.33f, 0.66f, 1.0f);
    c[ImGuiCol_Header] = ImVec4(0.0f, 0.47f, 0.84f, 1.0f);
    c[ImGuiCol_HeaderHovered] = ImVec4(0.0f, 0.47f, 0.84f, 0.8f);
    c[ImGuiCol_HeaderActive] = ImVec4(0.0f, 0.40f, 0.75f, 1.0f);
}

int buttonIndex(Uint8 button) {
    switch (button) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    default: return -1;
    }
}

}  // namespace

bool ensureImGui() {
    if (imguiReady) return true;
    State& s = state();
    if (!s.window || !s.renderer) return false;
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // nothing of the UI is kept between runs
    io.LogFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    styleLikeTheDesktop();
    if (!ImGui_ImplSDL2_InitForSDLRenderer(s.window) || !ImGui_ImplSDLRenderer_Init(s.renderer)) {
        ImGui::DestroyContext();
        return false;
    }
    imguiReady = true;
    return true;
}

void destroyImGui() {
    if (!imguiReady) return;
    ImGui_ImplSDLRenderer_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    imguiReady = false;
}

ModalLoop::ModalLoop() {
    State& s = state();
    ok_ = ensureImGui();
    if (!ok_) return;
    // ImGui hit-tests in window pixels: the loop works in them throughout, logical size off, so that
    // SDL does not map the mouse events into the frame either.
    SDL_RenderGetLogicalSize(s.renderer, &logicalW_, &logicalH_);
    SDL_RenderSetLogicalSize(s.renderer, 0, 0);
    cursor_ = SDL_ShowCursor(SDL_QUERY);
    int x = 0, y = 0;
    SDL_GetMouseState(&x, &y);
    mouse_ = SDL_GetMouseFocus() == s.window ? ImVec2(float(x), float(y)) : ImVec2(-FLT_MAX, -FLT_MAX);
    // Keys and buttons last seen by an earlier loop may have been released outside of it.
    ImGuiIO& io = ImGui::GetIO();
    std::memset(io.KeysDown, 0, sizeof io.KeysDown);
    io.KeyCtrl = io.KeyShift = io.KeyAlt = io.KeySuper = false;
    std::memset(io.MouseDown, 0, sizeof io.MouseDown);
}

ModalLoop::~ModalLoop() {
    if (!ok_) return;
    State& s = state();
    if (logicalW_ > 0 && logicalH_ > 0) SDL_RenderSetLogicalSize(s.renderer, logicalW_, logicalH_);
    SDL_ShowCursor(cursor_);
    // The UI goes away at once, even while the program draws nothing.
    repaint();
    for (SDL_Event& e : deferred_) SDL_PushEvent(&e);
}

bool ModalLoop::next(SDL_Event* event) {
    if (frames_ < 3) return false;
    bool got;
    if (busy_ == 0 && !waited_) {
        waited_ = true;
        got = SDL_WaitEventTimeout(event, 100) != 0;
    } else {
        got = SDL_PollEvent(event) != 0;
    }
    if (!got) return false;
    busy_ = 3;
    take(*event);
    return true;
}

void ModalLoop::take(const SDL_Event& e) {
    switch (e.type) {
    case SDL_MOUSEMOTION: mouse_ = ImVec2(float(e.motion.x), float(e.motion.y)); break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        mouse_ = ImVec2(float(e.button.x), float(e.button.y));
        int b = buttonIndex(e.button.button);
        if (b < 0) break;
        down_[b] = e.type == SDL_MOUSEBUTTONDOWN;
        if (down_[b]) pressed_[b] = true;
        break;
    }
    case SDL_QUIT: deferred_.push_back(e); break;
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_MOVED:
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_EXPOSED: deferred_.push_back(e); break;
        default: break;
        }
        ImGui_ImplSDL2_ProcessEvent(&e);
        break;
    default: ImGui_ImplSDL2_ProcessEvent(&e); break;
    }
}

void ModalLoop::beginFrame() {
    ImGui_ImplSDLRenderer_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    // The loop's own mouse rather than SDL's state: it follows the events the loop has taken, injected
    // ones included, in the same pixels as the UI.
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = mouse_;
    for (int b = 0; b < 3; ++b) {
        io.MouseDown[b] = down_[b] || pressed_[b];
        pressed_[b] = false;
    }
    ImGui::NewFrame();
}

void ModalLoop::endFrame() {
    State& s = state();
    ImGui::Render();
    SDL_Rect area = frameArea();
    drawLastFrame(&area);
    ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
    SDL_RenderPresent(s.renderer);
    ++frames_;
    if (busy_ > 0) --busy_;
    waited_ = false;
}

}  // namespace kit::sdl
