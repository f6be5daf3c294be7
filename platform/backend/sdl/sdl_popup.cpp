// The popup menu: a modal loop showing the items at a screen point, ended by a choice or a dismissal.
#include <algorithm>
#include <cctype>
#include <cmath>

#include "backend/sdl/sdl_modal.h"

namespace kit::sdl {

namespace {

struct Popup {
    std::vector<MenuItem> items;
    std::vector<MenuLabel> labels;
    std::vector<ImVec4> rects;  // each item's x0, y0, x1, y1 in the menu window's pixels, from the last frame
    ImVec2 pos, size;           // where the menu was drawn last
    ImVec2 origin;              // where its top-left corner goes in the pixels it is drawn in
    ImVec2 fill;                // once shown, the size its frame is drawn at (its window's edges)
    int highlight = -1;

    bool inside(ImVec2 p) const {
        return size.x > 0 && p.x >= pos.x && p.y >= pos.y && p.x < pos.x + size.x && p.y < pos.y + size.y;
    }
    int itemAt(ImVec2 p) const {
        for (std::size_t i = 0; i < rects.size(); ++i) {
            const ImVec4& r = rects[i];
            if (!items[i].separator && p.x >= r.x && p.y >= r.y && p.x < r.z && p.y < r.w) return int(i);
        }
        return -1;
    }
    void step(int direction) {
        int n = int(items.size());
        int i = highlight;
        for (int tries = 0; tries < n; ++tries) {
            i = i < 0 ? (direction > 0 ? 0 : n - 1) : (i + direction + n) % n;
            if (!items[i].separator) {
                highlight = i;
                return;
            }
        }
    }
    int mnemonicItem(SDL_Keycode key) const {
        if (key < 0 || key > 127 || !std::isalnum(key)) return -1;
        for (std::size_t i = 0; i < items.size(); ++i) {
            const MenuLabel& l = labels[i];
            if (!items[i].separator && l.mnemonic >= 0 &&
                std::tolower(static_cast<unsigned char>(l.text[l.mnemonic])) == std::tolower(key))
                return int(i);
        }
        return -1;
    }
};

void draw(Popup& m) {
    const float lineH = ImGui::GetTextLineHeight();
    const float itemH = lineH + 6.0f, separatorH = 7.0f, indent = 18.0f, gap = 24.0f;
    float textW = 0.0f, shortcutW = 0.0f;
    for (const MenuLabel& l : m.labels) {
        textW = std::max(textW, ImGui::CalcTextSize(l.text.c_str()).x);
        shortcutW = std::max(shortcutW, ImGui::CalcTextSize(l.shortcut.c_str()).x);
    }
    const float itemW = indent + textW + (shortcutW > 0 ? gap + shortcutW : 0.0f) + gap;

    ImGui::SetNextWindowPos(m.origin);
    const bool fill = m.fill.x > 0;
    if (fill) ImGui::SetNextWindowSize(m.fill);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(3, 3));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    // The loop highlights items itself (mouse and keys alike), so ImGui's hover is switched off.
    ImGui::PushStyleVar(ImGuiStyleVar_DisabledAlpha, 1.0f);
    ImGui::Begin("##kit-popup", nullptr,
                 ImGuiWindowFlags_NoDecoration | (fill ? 0 : ImGuiWindowFlags_AlwaysAutoResize) |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoNav |
                     ImGuiWindowFlags_NoFocusOnAppearing);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImU32 normal = ImGui::GetColorU32(ImGuiCol_Text);
    const ImU32 lit = IM_COL32(255, 255, 255, 255);
    for (std::size_t i = 0; i < m.items.size(); ++i) {
        ImGui::PushID(int(i));
        if (m.items[i].separator) {
            ImGui::Dummy(ImVec2(itemW, separatorH));
            ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
            float y = std::floor((a.y + b.y) * 0.5f);
            // Thin lines as whole-pixel rectangles: every renderer draws those crisply.
            dl->AddRectFilled(ImVec2(a.x + 1, y), ImVec2(b.x - 1, y + 1), ImGui::GetColorU32(ImGuiCol_Separator));
        } else {
            bool on = int(i) == m.highlight;
            ImGui::Selectable("##item", on, ImGuiSelectableFlags_Disabled, ImVec2(itemW, itemH));
            ImVec2 a = ImGui::GetItemRectMin();
            const MenuLabel& l = m.labels[i];
            ImVec2 t(a.x + indent, a.y + 3.0f);
            dl->AddText(t, on ? lit : normal, l.text.c_str());
            if (!l.shortcut.empty()) dl->AddText(ImVec2(a.x + indent + textW + gap, t.y), on ? lit : normal, l.shortcut.c_str());
            if (l.mnemonic >= 0) {
                const char* s = l.text.c_str();
                float x0 = std::floor(t.x + ImGui::CalcTextSize(s, s + l.mnemonic).x);
                float x1 = std::floor(t.x + ImGui::CalcTextSize(s, s + l.mnemonic + 1).x);
                float y = std::floor(t.y + lineH);
                dl->AddRectFilled(ImVec2(x0, y), ImVec2(x1, y + 1), on ? lit : normal);
            }
        }
        ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
        m.rects[i] = ImVec4(a.x, a.y, b.x, b.y);
        ImGui::PopID();
    }
    m.pos = ImGui::GetWindowPos();
    m.size = ImGui::GetWindowSize();
    ImGui::End();
    ImGui::PopStyleVar(3);
}

}  // namespace

SDL_FPoint menuPlacement(SDL_FPoint at, float w, float h, float areaW, float areaH) {
    SDL_FPoint p = at;
    if (at.x + w > areaW) p.x = at.x - w >= 0 ? at.x - w : std::max(0.0f, areaW - w);
    if (at.y + h > areaH) p.y = at.y - h >= 0 ? at.y - h : std::max(0.0f, areaH - h);
    return p;
}

MenuLabel parseMenuLabel(const std::string& raw) {
    MenuLabel label;
    std::string* out = &label.text;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (c == '\t' && out == &label.text) {
            out = &label.shortcut;
            continue;
        }
        if (c == '&' && i + 1 < raw.size()) {
            c = raw[++i];
            if (c != '&' && out == &label.text && label.mnemonic < 0) label.mnemonic = int(label.text.size());
        }
        out->push_back(c);
    }
    return label;
}

// Where the menu opens, in screen pixels. In full screen the program's screen is the frame, shown
// through the letterbox: a right click made there opens the menu where it was made, bars included.
SDL_Point menuAnchor(int screenX, int screenY) {
    State& s = state();
    if (!s.fullScreen || s.fullW <= 0 || s.fullH <= 0) return SDL_Point{screenX, screenY};
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(s.window, &wx, &wy);
    if (s.click.valid && screenX == s.click.frameX && screenY == s.click.frameY)
        return SDL_Point{wx + s.click.windowX, wy + s.click.windowY};
    SDL_Rect a = frameArea();
    return SDL_Point{wx + a.x + screenX * a.w / s.fullW, wy + a.y + screenY * a.h / s.fullH};
}

unsigned popupMenu(const std::vector<MenuItem>& items, int screenX, int screenY) {
    State& s = state();
    if (!s.window || items.empty()) return 0;
    ModalLoop loop(ModalLoop::Kind::Menu, "");
    if (!loop.ok()) return 0;

    Popup m;
    m.items = items;
    for (const MenuItem& item : items) m.labels.push_back(parseMenuLabel(item.text));
    m.rects.assign(items.size(), ImVec4(0, 0, 0, 0));
    const SDL_Point at = menuAnchor(screenX, screenY);
    loop.layOutAndShow(
        [&] {
            draw(m);
            loop.fit(m.size);
        },
        [&](ImVec2 size) {
            // At the point, or on its other side where the menu would leave the display (the intro's
            // window, for a menu drawn inside it).
            const SDL_Rect d = loop.bounds();
            SDL_FPoint p = menuPlacement(SDL_FPoint{float(at.x - d.x), float(at.y - d.y)}, size.x, size.y, float(d.w), float(d.h));
            return SDL_Point{d.x + int(p.x), d.y + int(p.y)};
        });
    m.origin = loop.origin();
    m.fill = loop.shownSize();

    // Where the menu is a window of its own that takes the keyboard, the intro's window may lose the
    // focus to it as it opens: a focus lost counts once the focus has settled, and only where it went
    // to neither the menu nor the intro.
    Uint64 focusLost = 0;
    const Uint32 menuId = SDL_GetWindowID(loop.window()), introId = SDL_GetWindowID(s.window);
    for (;;) {
        if (loop.ownerGone()) return 0;
        if (focusLost && SDL_GetTicks64() - focusLost >= 150) {
            if (SDL_GetKeyboardFocus() != loop.window()) return 0;
            focusLost = 0;
        }
        SDL_Event e;
        while (loop.next(&e)) {
            switch (e.type) {
            case SDL_QUIT: return 0;
            case SDL_WINDOWEVENT:
                // The intro's window closed or minimised: the menu goes. The focus gone elsewhere: it
                // goes too, see above.
                if (e.window.windowID == introId &&
                    (e.window.event == SDL_WINDOWEVENT_CLOSE || e.window.event == SDL_WINDOWEVENT_MINIMIZED))
                    return 0;
                // Drawn inside the intro's window, it goes when that window changes size, as menus do.
                if (loop.inside() && e.window.windowID == introId && e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                    return 0;
                if ((e.window.windowID == introId || e.window.windowID == menuId) &&
                    e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                    // Drawn inside the intro's window, nothing of the menu's own can take the focus.
                    if (loop.inside()) return 0;
                    focusLost = SDL_GetTicks64();
                }
                break;
            case SDL_KEYDOWN: {
                SDL_Keycode key = e.key.keysym.sym;
                if (key == SDLK_ESCAPE) return 0;
                // With Alt, Ctrl or the system key held no key chooses (Alt+Enter does nothing here).
                if (e.key.keysym.mod & (KMOD_ALT | KMOD_CTRL | KMOD_GUI)) break;
                if (key == SDLK_UP) m.step(-1);
                if (key == SDLK_DOWN) m.step(+1);
                if (key == SDLK_RETURN || key == SDLK_KP_ENTER) return m.highlight >= 0 ? m.items[m.highlight].id : 0;
                int i = m.mnemonicItem(key);
                if (i >= 0) return m.items[i].id;
                break;
            }
            case SDL_MOUSEMOTION: {
                int i = m.itemAt(loop.mouse());
                if (i >= 0 || !m.inside(loop.mouse())) m.highlight = i;
                break;
            }
            case SDL_MOUSEBUTTONDOWN:
                if (!m.inside(loop.mouse())) return 0;  // a click elsewhere only closes the menu
                break;
            case SDL_MOUSEBUTTONUP: {
                // The left button chooses (the program's menu does not ask for the right one too).
                if (e.button.button != SDL_BUTTON_LEFT) break;
                int i = m.itemAt(loop.mouse());
                if (i >= 0) return m.items[i].id;
                break;
            }
            default: break;
            }
        }
        loop.beginFrame();
        draw(m);
        loop.endFrame(true);
    }
}

}  // namespace kit::sdl
