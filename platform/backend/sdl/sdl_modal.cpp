// The prompts' windows and the modal loop that runs Dear ImGui in them.
#include "backend/sdl/sdl_modal.h"

#include <imgui_impl_sdl.h>
#include <imgui_impl_sdlrenderer.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cstring>

namespace kit::sdl {

namespace {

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
    c[ImGuiCol_Header] = ImVec4(0.0f, 0.47f, 0.84f, 1.0f);
    c[ImGuiCol_HeaderHovered] = ImVec4(0.0f, 0.47f, 0.84f, 0.8f);
    c[ImGuiCol_HeaderActive] = ImVec4(0.0f, 0.40f, 0.75f, 1.0f);
    c[ImGuiCol_NavHighlight] = ImVec4(0.0f, 0.33f, 0.66f, 1.0f);
}

int buttonIndex(Uint8 button) {
    switch (button) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    default: return -1;
    }
}

Uint32 windowOf(const SDL_Event& e) {
    switch (e.type) {
    case SDL_MOUSEMOTION: return e.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return e.button.windowID;
    case SDL_WINDOWEVENT: return e.window.windowID;
    default: return 0;
    }
}

}  // namespace

SDL_Rect displayBounds() {
    SDL_Window* intro = state().window;
    int display = intro ? SDL_GetWindowDisplayIndex(intro) : 0;
    SDL_Rect r{0, 0, 640, 480};
    if (SDL_GetDisplayBounds(display < 0 ? 0 : display, &r) != 0) debugLog("display bounds: %s", SDL_GetError());
    return r;
}

ModalLoop::ModalLoop(Kind kind, const char* title) : kind_(kind), title_(title ? title : "") {
    State& s = state();
    if (!s.initialized || ownerGone()) return;
    // After a signal the intro is on its way out: no prompt opens before the close it asked for.
    SDL_Event quit;
    if (SDL_PeepEvents(&quit, 1, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) > 0) return;
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool wayland = driver && std::strcmp(driver, "wayland") == 0;
    inside_ = wayland && s.window && (SDL_GetWindowFlags(s.window) & SDL_WINDOW_SHOWN) &&
              !(SDL_GetWindowFlags(s.window) & SDL_WINDOW_MINIMIZED);
    if (inside_) {
        window_ = s.window;
    } else {
        // A menu is a borderless popup the window manager leaves alone; a dialog is a window of its
        // own, kept above the intro's. (A Wayland prompt with no intro's window to be drawn in is a
        // plain window: SDL 2.26 makes a Wayland popup from an incomplete positioner, which the
        // compositor answers with a protocol error that ends the connection.)
        Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_SKIP_TASKBAR;
        if (kind == Kind::Menu)
            flags |= SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP | (wayland ? 0 : SDL_WINDOW_POPUP_MENU);
        // Made as large as the display so that ImGui lays the UI out at its natural size; shown at that size.
        const SDL_Rect d = displayBounds();
        window_ = SDL_CreateWindow(title_.c_str(), d.x, d.y, std::max(d.w, 64), std::max(d.h, 64), flags);
        if (window_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        if (!renderer_) {
            debugLog("prompt window: %s", SDL_GetError());
            return;
        }
        if (kind == Kind::Dialog) {
            x11MarkDialog(window_);
            if (s.window) SDL_SetWindowModalFor(window_, s.window);
        }
    }
    IMGUI_CHECKVERSION();
    context_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // nothing of the UI is kept between runs
    io.LogFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    styleLikeTheDesktop();
    platformReady_ = ImGui_ImplSDL2_InitForSDLRenderer(window_);
    if (!platformReady_) return;
    if (inside_ ? !bindInside() : !ImGui_ImplSDLRenderer_Init(renderer_)) {
        debugLog("prompt renderer: %s", SDL_GetError());
        return;
    }
    if (!inside_) bound_ = renderer_;
    cursor_ = SDL_ShowCursor(SDL_QUERY);
    mouse_ = ImVec2(-FLT_MAX, -FLT_MAX);
    ok_ = true;
}

ModalLoop::~ModalLoop() {
    if (context_) {
        ImGui::SetCurrentContext(context_);
        if (bound_) ImGui_ImplSDLRenderer_Shutdown();
        if (platformReady_) ImGui_ImplSDL2_Shutdown();
        ImGui::DestroyContext(context_);
    }
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_ && !inside_) SDL_DestroyWindow(window_);
    if (shown_) debugLog("prompt closed");
    SDL_ShowCursor(cursor_);
    State& s = state();
    if (s.window) SDL_RaiseWindow(s.window);  // the keys go back to the intro
    // The intro's window shows its last frame at once, even while the program draws nothing.
    repaint();
    for (SDL_Event& e : deferred_) SDL_PushEvent(&e);
}

bool ModalLoop::bindInside() {
    State& s = state();
    SDL_Renderer* want = s.renderer;
    if (!want) {
        // The window's surface is made again after a size change: a software renderer over the new one.
        SDL_Surface* surface = SDL_GetWindowSurface(s.window);
        if (!surface) return false;
        if (!renderer_ || surface != surface_ || surface->w != surfaceW_ || surface->h != surfaceH_) {
            if (bound_) ImGui_ImplSDLRenderer_Shutdown();
            bound_ = nullptr;
            if (renderer_) SDL_DestroyRenderer(renderer_);
            renderer_ = SDL_CreateSoftwareRenderer(surface);
            surface_ = surface;
            surfaceW_ = surface->w;
            surfaceH_ = surface->h;
            if (!renderer_) return false;
        }
        want = renderer_;
    }
    if (bound_ == want) return true;
    if (bound_) ImGui_ImplSDLRenderer_Shutdown();
    bound_ = ImGui_ImplSDLRenderer_Init(want) ? want : nullptr;
    return bound_ != nullptr;
}

SDL_Rect ModalLoop::bounds() const {
    if (!inside_) return displayBounds();
    SDL_Rect r{0, 0, 0, 0};
    SDL_GetWindowPosition(window_, &r.x, &r.y);
    SDL_GetWindowSize(window_, &r.w, &r.h);
    return r;
}

void ModalLoop::show(int x, int y) {
    if (!ok_) return;
    const int w = std::max(1, int(uiSize_.x + 0.5f)), h = std::max(1, int(uiSize_.y + 0.5f));
    const SDL_Rect b = bounds();
    x = std::clamp(x, b.x, std::max(b.x, b.x + b.w - w));
    y = std::clamp(y, b.y, std::max(b.y, b.y + b.h - h));
    shownSize_ = ImVec2(float(w), float(h));
    if (inside_) {
        origin_ = ImVec2(float(x - b.x), float(y - b.y));
    } else {
        SDL_SetWindowSize(window_, w, h);
        x11PlaceByClient(window_);
        SDL_SetWindowPosition(window_, x, y);
        SDL_ShowWindow(window_);
        if (!(SDL_GetWindowFlags(window_) & SDL_WINDOW_POPUP_MENU)) SDL_RaiseWindow(window_);
    }
    shown_ = true;
    debugLog("prompt shown, %dx%d at %d,%d%s", w, h, x, y, inside_ ? " inside the intro's window" : "");
}

bool ModalLoop::next(SDL_Event* event) {
    if (!shown_ || !drawnShown_) return false;
    bool got;
    if (busy_ == 0 && !waited_ && !keysPending()) {
        waited_ = true;
        got = waitForEvent(event, 100, window_) != 0;
    } else {
        got = SDL_PollEvent(event) != 0;
    }
    if (!got) return false;
    busy_ = 3;
    take(*event);
    return true;
}

bool ModalLoop::nextKey(SDL_Keysym* key) {
    if (typed_.empty() || !keys_.empty() || keyDown_ != SDL_SCANCODE_UNKNOWN) return false;
    *key = typed_.front();
    typed_.pop_front();
    if (key->scancode == SDL_SCANCODE_UNKNOWN) key->scancode = SDL_GetScancodeFromKey(key->sym);
    return true;
}

void ModalLoop::feedKey(SDL_Scancode key) {
    if (key != SDL_SCANCODE_UNKNOWN) keys_.push_back(key);
}

void ModalLoop::take(const SDL_Event& e) {
    State& s = state();
    const Uint32 from = windowOf(e);
    const Uint32 intro = s.window ? SDL_GetWindowID(s.window) : 0;
    switch (e.type) {
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        // Clicks may come from the intro's window too: the loop works in screen pixels made local.
        const int x = e.type == SDL_MOUSEMOTION ? e.motion.x : e.button.x;
        const int y = e.type == SDL_MOUSEMOTION ? e.motion.y : e.button.y;
        int ox = 0, oy = 0, px = 0, py = 0;
        SDL_Window* source = from == intro && intro ? s.window : window_;
        if (source != window_) {
            SDL_GetWindowPosition(source, &ox, &oy);
            SDL_GetWindowPosition(window_, &px, &py);
        }
        mouse_ = ImVec2(float(ox + x - px), float(oy + y - py));
        if (e.type == SDL_MOUSEMOTION) break;
        int b = buttonIndex(e.button.button);
        if (b < 0) break;
        down_[b] = e.type == SDL_MOUSEBUTTONDOWN;
        if (down_[b]) pressed_[b] = true;
        break;
    }
    case SDL_QUIT: deferred_.push_back(e); break;
    case SDL_WINDOWEVENT:
        // The intro's window takes no input while a prompt is up: its close box does nothing.
        if (from != intro) break;
        switch (e.window.event) {
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            // A prompt inside the intro's surface is drawn again with it in the loop's next frame.
            if (!inside_) repaint();
            else if (shown_ && kind_ == Kind::Dialog) keepCentred();
            break;
        default: break;
        }
        switch (e.window.event) {
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_MOVED:
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_EXPOSED: deferred_.push_back(e); break;
        default: break;
        }
        break;
    default: break;
    }
}

void ModalLoop::keepCentred() {
    const SDL_Rect b = bounds();
    const SDL_Point at = centredOnIntro(shownSize_);
    origin_.x = float(std::max(0, at.x - b.x));
    origin_.y = float(std::max(0, at.y - b.y));
}

void ModalLoop::beginFrame() {
    ImGui::SetCurrentContext(context_);
    if (inside_ && !lost_ && !bindInside()) {
        debugLog("prompt inside the intro's window: %s", SDL_GetError());
        lost_ = true;
    }
    if (bound_) ImGui_ImplSDLRenderer_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    // Inside the intro's window the UI is laid out in the pixels it is drawn into, whatever SDL says of
    // the window's size meanwhile (during a switch to or from full screen the two may differ for a frame,
    // and ImGui would scale the whole prompt by their ratio).
    int w = 0, h = 0;
    if (inside_ && bound_ && SDL_GetRendererOutputSize(bound_, &w, &h) == 0 && w > 0 && h > 0) {
        ImGui::GetIO().DisplaySize = ImVec2(float(w), float(h));
        ImGui::GetIO().DisplayFramebufferScale = ImVec2(1.0f, 1.0f);
    }
    // The loop's own mouse and keys rather than SDL's state: they follow the events the loop has taken,
    // injected ones included, in the prompt's pixels.
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = mouse_;
    // After keyboard use ImGui ignores the mouse until it moves; a click made without moving counts too.
    if (pressed_[0] || pressed_[1] || pressed_[2]) GImGui->NavDisableMouseHover = false;
    for (int b = 0; b < 3; ++b) {
        io.MouseDown[b] = down_[b] || pressed_[b];
        pressed_[b] = false;
    }
    std::memset(io.KeysDown, 0, sizeof io.KeysDown);
    io.KeyCtrl = io.KeyShift = io.KeyAlt = io.KeySuper = false;
    if (keyDown_ != SDL_SCANCODE_UNKNOWN) {
        keyDown_ = SDL_SCANCODE_UNKNOWN;  // released in this frame
    } else if (!keys_.empty()) {
        keyDown_ = keys_.front();
        keys_.pop_front();
        io.KeysDown[keyDown_] = true;
    }
    ImGui::NewFrame();
}

void ModalLoop::endFrame(bool draw) {
    ImGui::Render();
    if (draw && inside_ && !lost_) {
        // Over the intro's last frame, shown together with it.
        repaint([this](SDL_Renderer* renderer, SDL_Surface* surface) {
            if (surface && surface != surface_) return;  // made again since this frame began
            ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
            if (!renderer) SDL_RenderFlush(renderer_);
        });
    } else if (draw && !inside_) {
        const ImVec4 bg = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
        SDL_SetRenderDrawColor(renderer_, Uint8(bg.x * 255), Uint8(bg.y * 255), Uint8(bg.z * 255), 255);
        SDL_RenderClear(renderer_);
        ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
        SDL_RenderPresent(renderer_);
    }
    drawnShown_ = shown_;
    if (busy_ > 0) --busy_;
    waited_ = false;
}

}  // namespace kit::sdl
