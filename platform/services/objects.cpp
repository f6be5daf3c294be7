// Live-object accounting: how many of each kind of kit object exist, so that leaks show at exit.
#include <map>
#include <mutex>
#include <string>

#include "services/debug.h"
#include "services/objects.h"
#include "services/trace.h"

namespace kit {
namespace {

std::mutex countMutex;
std::map<std::string, int>& counts() {
    static std::map<std::string, int> table;  // sorted, so reports come in a stable order
    return table;
}

}  // namespace

void countObject(const char* kind, int delta) {
    if (kind == nullptr) return;
    std::lock_guard<std::mutex> hold(countMutex);
    counts()[kind] += delta;
}

int liveObjects(const char* kind) {
    std::lock_guard<std::mutex> hold(countMutex);
    if (kind != nullptr) {
        auto it = counts().find(kind);
        return it == counts().end() ? 0 : it->second;
    }
    int total = 0;
    for (const auto& [name, count] : counts()) total += count;
    return total;
}

void reportLiveObjects() {
    std::map<std::string, int> copy;
    {
        std::lock_guard<std::mutex> hold(countMutex);
        copy = counts();
    }
    for (const auto& [name, count] : copy) {
        debugLine("live %s %d", name.c_str(), count);
        if (count != 0) trace("live %s %d", name.c_str(), count);
    }
}

}  // namespace kit
