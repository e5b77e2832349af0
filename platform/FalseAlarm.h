#pragma once

// GCC 12 optimising (-O2) follows std::string and std::vector code inlined from the standard headers
// down paths that cannot run, and warns about them: -Wrestrict on a string given a one-character
// literal (s = "x", "x" + s, s.insert(0, "x"): GCC bugs 105329 and 105651, the copy it fears
// overlapping cannot overlap) and -Wstringop-overflow on a byte vector that grows (GCC bug 106199 and
// its kin). A character in place of the literal ('x' + s) avoids the first. Where no plain form of
// the code avoids it, these two silence the one warning named, for the statements between them only:
//     KESTRUM_GCC_FALSE_ALARM_BEGIN("-Wrestrict")
//     p.lowMass = "0";
//     KESTRUM_GCC_FALSE_ALARM_END
// GCC applies them to code inlined into those statements. Other compilers see nothing: clang has
// neither false alarm, and would warn about an option it does not know.
#if defined(__GNUC__) && !defined(__clang__)
#define KESTRUM_GCC_PRAGMA(text) _Pragma(#text)
#define KESTRUM_GCC_FALSE_ALARM_BEGIN(warning) \
    _Pragma("GCC diagnostic push") KESTRUM_GCC_PRAGMA(GCC diagnostic ignored warning)
#define KESTRUM_GCC_FALSE_ALARM_END _Pragma("GCC diagnostic pop")
#else
#define KESTRUM_GCC_FALSE_ALARM_BEGIN(warning)
#define KESTRUM_GCC_FALSE_ALARM_END
#endif
