#pragma once
// Whether the loops written for AVX2 may run: the processor has it and KESTRUM_SIMD=none does not
// keep to the loops built for every processor (tests run both ways). A plain test, asked once by
// each user, rather than an indirect function, which sanitizers cannot load.
#include <cstdlib>
#include <string_view>

namespace platform {

inline bool avx2Wanted() {
#if defined(__x86_64__) || defined(__i386__)
    const char* level = std::getenv("KESTRUM_SIMD");
    if (level && std::string_view(level) == "none") return false;
    __builtin_cpu_init();  // also when the first answer comes from a static constructor
    return __builtin_cpu_supports("avx2") != 0;
#else
    return false;
#endif
}

}  // namespace platform
