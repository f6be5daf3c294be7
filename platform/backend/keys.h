// The keys the kit passes on to the program, each once: the page's name for it (KeyboardEvent.code),
// SDL's key (SDLK_ without the prefix) and the Win32 virtual-key code that the program sees. The SDL
// backend translates by this list, the page by a script generated from it when the browser build is
// made (platform/backend/web/tables.cmake), and scenarios name their keys by it. Any other key is
// not passed on.
#pragma once
#include <string_view>

#define KIT_KEYS(KEY) \
    KEY(Backspace, BACKSPACE, 0x08) KEY(Tab, TAB, 0x09) KEY(Enter, RETURN, 0x0D) \
    KEY(NumpadEnter, KP_ENTER, 0x0D) KEY(ShiftLeft, LSHIFT, 0x10) KEY(ShiftRight, RSHIFT, 0x10) \
    KEY(ControlLeft, LCTRL, 0x11) KEY(ControlRight, RCTRL, 0x11) KEY(AltLeft, LALT, 0x12) \
    KEY(AltRight, RALT, 0x12) KEY(Pause, PAUSE, 0x13) KEY(CapsLock, CAPSLOCK, 0x14) KEY(Escape, ESCAPE, 0x1B) \
    KEY(Space, SPACE, 0x20) KEY(PageUp, PAGEUP, 0x21) KEY(PageDown, PAGEDOWN, 0x22) KEY(End, END, 0x23) \
    KEY(Home, HOME, 0x24) KEY(ArrowLeft, LEFT, 0x25) KEY(ArrowUp, UP, 0x26) KEY(ArrowRight, RIGHT, 0x27) \
    KEY(ArrowDown, DOWN, 0x28) KEY(PrintScreen, PRINTSCREEN, 0x2C) KEY(Insert, INSERT, 0x2D) \
    KEY(Delete, DELETE, 0x2E) KEY(Digit0, 0, 0x30) KEY(Digit1, 1, 0x31) KEY(Digit2, 2, 0x32) \
    KEY(Digit3, 3, 0x33) KEY(Digit4, 4, 0x34) KEY(Digit5, 5, 0x35) KEY(Digit6, 6, 0x36) KEY(Digit7, 7, 0x37) \
    KEY(Digit8, 8, 0x38) KEY(Digit9, 9, 0x39) KEY(KeyA, a, 0x41) KEY(KeyB, b, 0x42) KEY(KeyC, c, 0x43) \
    KEY(KeyD, d, 0x44) KEY(KeyE, e, 0x45) KEY(KeyF, f, 0x46) KEY(KeyG, g, 0x47) KEY(KeyH, h, 0x48) \
    KEY(KeyI, i, 0x49) KEY(KeyJ, j, 0x4A) KEY(KeyK, k, 0x4B) KEY(KeyL, l, 0x4C) KEY(KeyM, m, 0x4D) \
    KEY(KeyN, n, 0x4E) KEY(KeyO, o, 0x4F) KEY(KeyP, p, 0x50) KEY(KeyQ, q, 0x51) KEY(KeyR, r, 0x52) \
    KEY(KeyS, s, 0x53) KEY(KeyT, t, 0x54) KEY(KeyU, u, 0x55) KEY(KeyV, v, 0x56) KEY(KeyW, w, 0x57) \
    KEY(KeyX, x, 0x58) KEY(KeyY, y, 0x59) KEY(KeyZ, z, 0x5A) KEY(Numpad0, KP_0, 0x60) KEY(Numpad1, KP_1, 0x61) \
    KEY(Numpad2, KP_2, 0x62) KEY(Numpad3, KP_3, 0x63) KEY(Numpad4, KP_4, 0x64) KEY(Numpad5, KP_5, 0x65) \
    KEY(Numpad6, KP_6, 0x66) KEY(Numpad7, KP_7, 0x67) KEY(Numpad8, KP_8, 0x68) KEY(Numpad9, KP_9, 0x69) \
    KEY(NumpadMultiply, KP_MULTIPLY, 0x6A) KEY(NumpadAdd, KP_PLUS, 0x6B) KEY(NumpadSubtract, KP_MINUS, 0x6D) \
    KEY(NumpadDecimal, KP_PERIOD, 0x6E) KEY(NumpadDivide, KP_DIVIDE, 0x6F) KEY(F1, F1, 0x70) KEY(F2, F2, 0x71) \
    KEY(F3, F3, 0x72) KEY(F4, F4, 0x73) KEY(F5, F5, 0x74) KEY(F6, F6, 0x75) KEY(F7, F7, 0x76) \
    KEY(F8, F8, 0x77) KEY(F9, F9, 0x78) KEY(F10, F10, 0x79) KEY(F11, F11, 0x7A) KEY(F12, F12, 0x7B)

namespace kit {

struct KeyCode {
    std::string_view code;  // the page's name
    int vk;
};

inline constexpr KeyCode keyCodes[] = {
#define KIT_KEY_CODE(code, sdl, vk) {#code, vk},
    KIT_KEYS(KIT_KEY_CODE)
#undef KIT_KEY_CODE
};

// The virtual-key code of a key by the page's name for it; 0 for a key not passed on.
constexpr int virtualKeyOf(std::string_view code) {
    for (const KeyCode& key : keyCodes)
        if (key.code == code) return key.vk;
    return 0;
}

}  // namespace kit
