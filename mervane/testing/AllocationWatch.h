#pragma once
// Tests of hostile counts: the largest single allocation made while a watch is alive. Linking this
// replaces the global operator new/delete of the test program (plain malloc/free underneath).
#include <cstddef>

namespace kestrum_test {

class AllocationWatch {
public:
    AllocationWatch();
    /// Bytes of the largest single operator new since the watch began.
    std::size_t largest() const;
};

}  // namespace kestrum_test
