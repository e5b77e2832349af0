#include "platform/testing/AllocationWatch.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<std::size_t> g_largest {0};

// The calling thread's armed failure: allocations still to pass before the one that fails.
struct Failure {
    bool armed = false;
    bool failed = false;
    std::size_t passing = 0;
};
thread_local Failure t_failure;

void note(std::size_t n) {
    std::size_t seen = g_largest.load(std::memory_order_relaxed);
    while (n > seen && !g_largest.compare_exchange_weak(seen, n, std::memory_order_relaxed)) {
    }
}

void* allocate(std::size_t n) {
    note(n);
    if (t_failure.armed) {
        if (t_failure.passing == 0) {
            t_failure.armed = false;
            t_failure.failed = true;
            return nullptr;
        }
        --t_failure.passing;
    }
    return std::malloc(n ? n : 1);
}
}  // namespace

namespace kestrum_test {
AllocationWatch::AllocationWatch() { g_largest = 0; }
std::size_t AllocationWatch::largest() const { return g_largest; }

AllocationFailure::AllocationFailure(std::size_t failing) { t_failure = {true, false, failing}; }
AllocationFailure::~AllocationFailure() { t_failure.armed = false; }
bool AllocationFailure::failed() const { return t_failure.failed; }
}  // namespace kestrum_test

// Every non-aligned form is replaced, so each allocation and its release stay malloc/free pairs
// (also under AddressSanitizer); the aligned forms keep the library's own pair.
void* operator new(std::size_t n) {
    if (void* p = allocate(n)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    if (void* p = allocate(n)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
