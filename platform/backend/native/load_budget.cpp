// The load budget, kept by the program's own operator new. A module names its own sizes (patterns,
// samples, the unpacked length of a packed module) and libopenmpt allocates what it is told before
// it finds the data missing, so a file of a kilobyte can ask for gigabytes. libopenmpt has no limit
// of its own for this, so the loading thread's allocations are counted here; libopenmpt reports an
// allocation that fails as a module that cannot be loaded.
#include "backend/native/load_budget.h"

#include <malloc.h>

#include <algorithm>
#include <cstddef>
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

namespace {

void* allocate(std::size_t size, std::size_t alignment) {
    if (count.on && size > count.limit - std::min(count.held, count.limit)) {
        count.exceeded = true;
        return nullptr;
    }
    if (size == 0) size = 1;
    void* block = alignment > alignof(std::max_align_t)
                      ? std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment)
                      : std::malloc(size);
    if (block != nullptr && count.on) count.held += malloc_usable_size(block);
    return block;
}

void release(void* block) noexcept {
    if (count.on && block != nullptr) count.held -= std::min(count.held, malloc_usable_size(block));
    std::free(block);
}

void* allocateOrThrow(std::size_t size, std::size_t alignment = 0) {
    if (void* block = allocate(size, alignment)) return block;
    throw std::bad_alloc();
}

}  // namespace

// Every form of operator new and delete of the program and its libraries, one pair of functions
// under all. Weak, so that a test program that counts allocations with a replacement of its own
// keeps it (its module loads are then not bounded).
[[gnu::weak]] void* operator new(std::size_t size) { return allocateOrThrow(size); }
[[gnu::weak]] void* operator new[](std::size_t size) { return allocateOrThrow(size); }
[[gnu::weak]] void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size, 0); }
[[gnu::weak]] void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size, 0); }
[[gnu::weak]] void* operator new(std::size_t size, std::align_val_t a) {
    return allocateOrThrow(size, static_cast<std::size_t>(a));
}
[[gnu::weak]] void* operator new[](std::size_t size, std::align_val_t a) {
    return allocateOrThrow(size, static_cast<std::size_t>(a));
}
[[gnu::weak]] void operator delete(void* block) noexcept { release(block); }
[[gnu::weak]] void operator delete[](void* block) noexcept { release(block); }
[[gnu::weak]] void operator delete(void* block, std::size_t) noexcept { release(block); }
[[gnu::weak]] void operator delete[](void* block, std::size_t) noexcept { release(block); }
[[gnu::weak]] void operator delete(void* block, std::align_val_t) noexcept { release(block); }
[[gnu::weak]] void operator delete[](void* block, std::align_val_t) noexcept { release(block); }
[[gnu::weak]] void operator delete(void* block, std::size_t, std::align_val_t) noexcept { release(block); }
[[gnu::weak]] void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { release(block); }
