#pragma once
// Tests of hostile counts and of running out of memory. Linking this replaces the global
// operator new/delete of the test program (plain malloc/free underneath): a watch records the
// largest single allocation; a failure makes one allocation of the calling thread fail.
#include <cstddef>

namespace kestrum_test {

class AllocationWatch {
public:
    AllocationWatch();
    /// Bytes of the largest single operator new since the watch began.
    std::size_t largest() const;
};

/// While alive, operator new on this thread fails once, at the allocation numbered `failing`
/// (0 the first after construction): the throwing forms throw std::bad_alloc, the nothrow forms
/// answer null. Other threads and later allocations are untouched. Running a piece of work with
/// 0, 1, 2, ... until `failed()` stays false walks every out-of-memory path the work has.
class AllocationFailure {
public:
    explicit AllocationFailure(std::size_t failing);
    ~AllocationFailure();
    AllocationFailure(const AllocationFailure&) = delete;
    AllocationFailure& operator=(const AllocationFailure&) = delete;
    /// Whether the allocation came (false: the work made fewer allocations than `failing` + 1).
    bool failed() const;
};

}  // namespace kestrum_test
