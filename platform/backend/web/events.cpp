// Input from the page: keys, the right button, the window's close box and grip, the tab's visibility.
#include <emscripten.h>

#include "backend/web/web.h"

namespace kit::web {
namespace {

EM_JS(int, takeEvent, (int* out), { return Module.quill.takeEvent(out); });
EM_ASYNC_JS(void, pageSleep, (int ms), { await Module.quill.sleep(ms); });

bool take(Event* event) {
    sayLateRefusals();
    int e[7];
    if (!takeEvent(e)) return false;
    *event = Event{};
    event->type = static_cast<EventType>(e[0]);
    event->x = e[1], event->y = e[2], event->w = e[3], event->h = e[4], event->vk = e[5], event->alt = e[6] != 0;
    return true;
}

}  // namespace

void idle(int ms) { pageSleep(ms); }

bool pollEvent(Event* event) { return take(event); }

bool waitEvent(Event* event) {
    // Naps that end early when input arrives.
    while (!take(event)) idle(40);
    return true;
}

}  // namespace kit::web
