// Injected platform failures: named, with the code to fail with and how many times (or forever).
#include <mutex>
#include <string>
#include <vector>

#include "services/faults.h"


namespace kit {
namespace {

struct Fault {
    std::string what;
    std::int32_t code;
    int remaining;  // -1: forever
};

std::mutex faultMutex;
std::vector<Fault> faults;

}  // namespace

void addFault(const std::string& what, std::int32_t code, int count) {
    std::lock_guard<std::mutex> hold(faultMutex);
    faults.push_back({what, code, count <= 0 ? -1 : count});
}

bool takeFault(const char* what, std::int32_t* code) {
    std::lock_guard<std::mutex> hold(faultMutex);
    for (auto it = faults.begin(); it != faults.end(); ++it) {
        if (it->what != what) continue;
        if (code != nullptr) *code = it->code;
        if (it->remaining > 0 && --it->remaining == 0) faults.erase(it);
        return true;
    }
    return false;
}

bool faultPending(const char* what) {
    std::lock_guard<std::mutex> hold(faultMutex);
    for (const Fault& fault : faults)
        if (fault.what == what) return true;
    return false;
}

void clearFaults() {
    std::lock_guard<std::mutex> hold(faultMutex);
    faults.clear();
}

}  // namespace kit
