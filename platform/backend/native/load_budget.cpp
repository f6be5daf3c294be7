// The load budget, kept by the program's own operator new. A module names its own sizes (patterns,
// samples, the unpacked length of a packed module) and libopenmpt allocates what it is told before
// it finds the data missing, so a file of a kilobyte can ask for gigabytes. libopenmpt has no limit
// of its own for this, so the loading thread's allocations are counted here; libopenmpt reports an
// allocation that fails as a module that cannot be loaded.
#include "backend/native/load_budget.h"

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <new>

namespace {

struct Count {
    bool on = false;
    bool exceeded = false;
    std::size_t limit = 0;
    std::size_t held = 0;
};
thread_local Count count;

}  // namespace

namespace kit {

LoadBudget::LoadBudget(std::size_t bytes) { count = Count{true, false, bytes, 0}; }
LoadBudget::~LoadBudget() { count.on = false; }
bool LoadBudget::exceeded() const { return count.exceeded; }

}  // namespace kit

// Every operator new of the program and its libraries (the array and no-throw forms call this one);
// aligned allocations keep the standard library's own. Weak, so that a test program that counts
// allocations with a replacement of its own keeps it (its module loads are then not bounded).
[[gnu::weak]] void* operator new(std::size_t size) {
    if (count.on && size > count.limit - std::min(count.held, count.limit)) {
        count.exceeded = true;
        throw std::bad_alloc();
    }
    void* block = std::malloc(size != 0 ? size : 1);
    if (block == nullptr) throw std::bad_alloc();
    if (count.on) count.held += malloc_usable_size(block);
    return block;
}

[[gnu::weak]] void operator delete(void* block) noexcept {
    if (count.on && block != nullptr) count.held -= std::min(count.held, malloc_usable_size(block));
    std::free(block);
}

[[gnu::weak]] void operator delete(void* block, std::size_t) noexcept { operator delete(block); }
