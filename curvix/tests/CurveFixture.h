#pragma once
// Test helpers: curves owned by the test and freed with it.
#include "curvix/Curvix.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace curvix_test {

/// malloc'd values with the sentinel, the form the library reads and writes.
inline std::int32_t* withSentinel(const std::vector<std::int32_t>& v) {
    auto* p = static_cast<std::int32_t*>(std::malloc(sizeof(std::int32_t) * (v.size() + 1)));
    if (!v.empty()) std::memcpy(p, v.data(), sizeof(std::int32_t) * v.size());
    p[v.size()] = kCurveSentinel;
    return p;
}

inline std::vector<std::int32_t> values(const std::int32_t* p, std::size_t n) {
    return p ? std::vector<std::int32_t>(p, p + n) : std::vector<std::int32_t>();
}

/// An initialised curve that frees whatever arrays and lists it holds at the end.
struct Curve {
    _CURVEDATA c{};
    explicit Curve(std::int16_t index = 0) { InitiateDataStruct::InitiateCurve(&c, nullptr, index); }
    Curve(const std::vector<std::int32_t>& first, std::int16_t index = 0) : Curve(index) {
        c.values1 = withSentinel(first);
        c.count1 = static_cast<std::int32_t>(first.size());
        c.status = 0;
        c.kind = 1;
    }
    ~Curve() {
        std::free(c.values1);
        std::free(c.values2);
        for (auto* p = c.baselinePoints; p;) {
            auto* n = p->next;
            std::free(p);
            p = n;
        }
        for (auto* p = c.items; p;) {
            auto* n = p->next;
            std::free(p);
            p = n;
        }
    }
    Curve(const Curve&) = delete;
    Curve& operator=(const Curve&) = delete;
};

}  // namespace curvix_test
