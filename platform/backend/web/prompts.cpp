// Modal prompts as HTML over the canvas. Each waits for its answer through Asyncify, feeding the
// music meanwhile, so the program's modal calls stay as they are.
#include <emscripten.h>

#include <cstdio>

#include "backend/web/web.h"
#include "services/trace.h"

namespace kit::web {
namespace {

// UTF8ToString copies both strings into JavaScript before the page opens the box, so the C
// pointers are not needed once this call returns.
EM_JS(void, pageMessageBox, (const char* text, const char* caption, unsigned flags),
      { Module.quill.messageBox(UTF8ToString(text), UTF8ToString(caption), flags); });
EM_JS(void, pagePopupMenu, (const char* items, int x, int y),
      { Module.quill.popupMenu(JSON.parse(UTF8ToString(items)), x, y); });
// `choice` points to four ints in the order driver, device, mode, windowed. HEAP32 is indexed in
// ints, so the byte address is shifted right by 2: address 1024 becomes index 256.
// pagePromptAnswer writes the same order back.
EM_JS(void, pageDeviceDialog, (const char* title, const char* drivers, int* choice), {
    Module.quill.deviceDialog(UTF8ToString(title), JSON.parse(UTF8ToString(drivers)),
                              {driver: HEAP32[choice >> 2], device: HEAP32[(choice >> 2) + 1],
                               mode: HEAP32[(choice >> 2) + 2], windowed: HEAP32[(choice >> 2) + 3] != 0});
});
// The open prompt's answer: -1 while open; a number; or for the dialog 0 (Cancel) or 1 with the choice.
EM_JS(int, pagePromptAnswer, (int* choice), {
    var r = Module.quill.promptResult();
    if (r === null) return -1;
    if (typeof r === 'number') return r;
    if (!r) return 0;
    HEAP32.set([r.driver, r.device, r.mode, r.windowed ? 1 : 0], choice >> 2);
    return 1;
});

// Blocks until the open prompt has an answer, polling again after each idle of at most 40 ms. A
// negative number means the prompt is still open, so no real answer may be negative.
int answer(int* choice = nullptr) {
    // Gives pagePromptAnswer somewhere valid to write when the caller expects no dialog choice.
    int dummy[4];
    int result;
    while ((result = pagePromptAnswer(choice ? choice : dummy)) < 0) idle(40);
    return result;
}

}  // namespace

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            // Six characters and the terminator need 7 bytes.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

void messageBox(const char* text, const char* caption, unsigned flags) {
    if (traceEnabled())
        trace("msgbox flags=0x%x caption=\"%s\" text=\"%s\"", flags, traceQuote(caption).c_str(), traceQuote(text).c_str());
    pageMessageBox(text ? text : "", caption ? caption : "", flags);
    answer();
}

unsigned popupMenu(const std::vector<MenuItem>& items, int screenX, int screenY) {
    if (traceEnabled()) trace("popup %d %d", screenX, screenY);
    std::string json = "[";
    for (const MenuItem& item : items) {
        // A size of 1 means only the opening bracket is there, so the first item gets no comma.
        if (json.size() > 1) json += ',';
        json += "{\"text\":" + jsonString(item.text) + ",\"id\":" + std::to_string(item.id) +
                ",\"separator\":" + (item.separator ? "true" : "false") + "}";
    }
    json += "]";
    pagePopupMenu(json.c_str(), screenX, screenY);
    // A prompt that ends with an empty result gives 0 here.
    return static_cast<unsigned>(answer());
}

bool deviceDialog(const char* title, const std::vector<DialogDriver>& drivers, DialogChoice* choice) {
    if (choice == nullptr) return false;
    std::string json = "[";
    for (const DialogDriver& driver : drivers) {
        if (json.size() > 1) json += ',';
        json += "{\"name\":" + jsonString(driver.name) + ",\"devices\":[";
        for (std::size_t d = 0; d < driver.devices.size(); ++d) {
            const DialogDevice& device = driver.devices[d];
            json += (d ? ",{\"name\":" : "{\"name\":") + jsonString(device.name) + ",\"canWindow\":" +
                    (device.canWindow ? "true" : "false") + ",\"modes\":[";
            for (std::size_t m = 0; m < device.modes.size(); ++m) json += (m ? "," : "") + jsonString(device.modes[m]);
            json += "]}";
        }
        json += "]}";
    }
    json += "]";
    // Starts from the caller's current choice, which the dialog shows first. The array must
    // outlive the wait, since the answer is written into it.
    int c[4] = {choice->driver, choice->device, choice->mode, choice->windowed ? 1 : 0};
    pageDeviceDialog(title ? title : "", json.c_str(), c);
    const bool ok = answer(c) == 1;
    // Copied only on acceptance, so after Cancel the caller's choice is unchanged.
    if (ok) *choice = DialogChoice{c[0], c[1], c[2], c[3] != 0};
    if (traceEnabled()) trace("dialog \"%s\" -> %d", traceQuote(title).c_str(), ok ? 1 : 0);
    return ok;
}

}  // namespace kit::web
