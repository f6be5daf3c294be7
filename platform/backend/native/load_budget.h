// A ceiling on the memory that loading one module may take.
#pragma once
#include <cstddef>

namespace kit {

// While one is alive, the allocations that this thread makes through operator new count against
// `bytes` (what is freed meanwhile is given back); an allocation beyond it fails with std::bad_alloc.
// Other threads are not counted. One at a time per thread.
class LoadBudget {
public:
    explicit LoadBudget(std::size_t bytes);
    ~LoadBudget();
    LoadBudget(const LoadBudget&) = delete;
    LoadBudget& operator=(const LoadBudget&) = delete;
    // Whether an allocation was refused.
    bool exceeded() const;
};

}  // namespace kit
