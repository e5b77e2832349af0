#include "platform/com/Bstr.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Text.h"

namespace {

constexpr std::size_t kPrefix = sizeof(std::uint32_t);
constexpr std::size_t kTerminator = sizeof(OLECHAR);

std::uint32_t byteLengthOf(BSTR b) {
    std::uint32_t n;
    std::memcpy(&n, reinterpret_cast<const char*>(b) - kPrefix, sizeof n);
    return n;
}

char* blockOf(BSTR b) { return reinterpret_cast<char*>(b) - kPrefix; }

// Blocks this large (binary scan answers of a million points and more) get pages of their own,
// asked for as huge pages: the C library would map them in small pages, and touching each of
// those costs more than writing the whole answer. The last one freed (up to kKeptLimit) is kept
// for the next, as clients ask for scan after scan of one size: fresh pages must be cleared by
// the system first, which again costs more than the answer.
constexpr std::size_t kLargeBlock = std::size_t {32} << 20;
constexpr std::size_t kKeptLimit = std::size_t {256} << 20;
constexpr std::size_t kHugePage = std::size_t {2} << 20;

struct Mapping {
    char* block = nullptr;
    void* base = nullptr;
    std::size_t length = 0;  // of the whole mapping; the block may start up to a huge page in
    std::size_t room() const { return length - static_cast<std::size_t>(block - static_cast<char*>(base)); }
};
std::mutex g_mappingsMutex;
std::vector<Mapping> g_mappings;  // the live large blocks
std::atomic<std::size_t> g_mappingCount {0};
Mapping g_kept;                   // a freed one, kept for the next

void* mapLarge(std::size_t size) {
    const std::lock_guard lock(g_mappingsMutex);
    g_mappings.reserve(g_mappings.size() + 1);
    Mapping m;
    // The kept block when it fits and is not more than twice too large.
    if (g_kept.block && g_kept.room() >= size && g_kept.room() / 2 <= size) {
        m = g_kept;
        g_kept = {};
    } else {
        m.length = size + kHugePage;
        m.base = mmap(nullptr, m.length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m.base == MAP_FAILED) return nullptr;
        // From a huge-page boundary, so that the advice can take effect.
        m.block = reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(m.base) + kHugePage - 1) &
                                          ~(kHugePage - 1));
        madvise(m.block, size, MADV_HUGEPAGE);
    }
    g_mappings.push_back(m);
    ++g_mappingCount;
    return m.block;
}

void* allocateBlock(std::size_t size) { return size >= kLargeBlock ? mapLarge(size) : std::malloc(size); }

void freeBlock(char* block) {
    if (g_mappingCount.load() != 0) {
        const std::lock_guard lock(g_mappingsMutex);
        const auto found = std::find_if(g_mappings.begin(), g_mappings.end(),
                                        [block](const Mapping& m) { return m.block == block; });
        if (found != g_mappings.end()) {
            Mapping freed = *found;
            g_mappings.erase(found);
            --g_mappingCount;
            if (freed.length <= kKeptLimit) std::swap(freed, g_kept);
            if (freed.block) munmap(freed.base, freed.length);
            return;
        }
    }
    std::free(block);
}

// One block: the byte length, the bytes, then two zero bytes (also after an odd length). The
// bytes are copied from `source`, else zero-filled unless `fill` is false.
BSTR allocate(const void* source, std::uint32_t bytes, bool fill = true) {
    if (bytes > UINT32_MAX - kPrefix - kTerminator) return nullptr;
    char* block = static_cast<char*>(allocateBlock(kPrefix + bytes + kTerminator));
    if (!block) return nullptr;
    std::memcpy(block, &bytes, sizeof bytes);
    if (source)
        std::memcpy(block + kPrefix, source, bytes);
    else if (fill)
        std::memset(block + kPrefix, 0, bytes);
    block[kPrefix + bytes] = 0;
    block[kPrefix + bytes + 1] = 0;
    return reinterpret_cast<BSTR>(block + kPrefix);
}

}  // namespace

BSTR SysAllocString(const OLECHAR* psz) {
    if (!psz) return nullptr;
    const std::size_t n = std::char_traits<char16_t>::length(psz);
    if (n > UINT32_MAX / 2) return nullptr;
    return SysAllocStringLen(psz, static_cast<UINT>(n));
}

BSTR SysAllocStringLen(const OLECHAR* pch, UINT ui) {
    if (ui > UINT32_MAX / 2) return nullptr;
    return allocate(pch, ui * 2u);
}

BSTR SysAllocStringByteLen(const char* psz, UINT len) { return allocate(psz, len); }

INT SysReAllocString(BSTR* pbstr, const OLECHAR* psz) {
    if (!pbstr) return 0;
    BSTR fresh = SysAllocString(psz);
    if (psz && !fresh) return 0;
    SysFreeString(*pbstr);
    *pbstr = fresh;
    return 1;
}

INT SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len) {
    if (!pbstr) return 0;
    BSTR fresh = SysAllocStringLen(psz, len);
    if (!fresh) return 0;
    SysFreeString(*pbstr);
    *pbstr = fresh;
    return 1;
}

void SysFreeString(BSTR bstr) {
    if (bstr) freeBlock(blockOf(bstr));
}

UINT SysStringLen(BSTR bstr) { return bstr ? byteLengthOf(bstr) / 2u : 0u; }

UINT SysStringByteLen(BSTR bstr) { return bstr ? byteLengthOf(bstr) : 0u; }

void* CoTaskMemAlloc(std::size_t cb) { return std::malloc(cb ? cb : 1); }

void* CoTaskMemRealloc(void* pv, std::size_t cb) { return std::realloc(pv, cb ? cb : 1); }

void CoTaskMemFree(void* pv) { std::free(pv); }

namespace platform::com {

namespace {
constexpr char32_t kReplacement = 0xFFFD;

void appendUtf16(std::u16string& out, char32_t c) {
    if (c >= 0xD800 && c < 0xE000) c = kReplacement;
    if (c > 0x10FFFF) c = kReplacement;
    if (c < 0x10000) {
        out += static_cast<char16_t>(c);
    } else {
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (c >> 10));
        out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    }
}

// Walks UTF-16 units as code points.
template <class F>
void forEachCodePoint(std::u16string_view s, F f) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char16_t u = s[i];
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            f(0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(s[i + 1]) - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u < 0xE000) {
            f(kReplacement);
        } else {
            f(char32_t(u));
        }
    }
}
}  // namespace

std::u16string utf8ToUtf16(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        int extra = 0;
        char32_t c = 0;
        if (b < 0x80) { c = b; }
        else if ((b & 0xE0) == 0xC0) { c = b & 0x1F; extra = 1; }
        else if ((b & 0xF0) == 0xE0) { c = b & 0x0F; extra = 2; }
        else if ((b & 0xF8) == 0xF0) { c = b & 0x07; extra = 3; }
        else { appendUtf16(out, kReplacement); ++i; continue; }
        if (i + extra >= s.size()) {  // fewer continuation bytes than announced
            appendUtf16(out, kReplacement);
            ++i;
            continue;
        }
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            const auto cb = static_cast<unsigned char>(s[i + k]);
            if ((cb & 0xC0) != 0x80) { ok = false; break; }
            c = (c << 6) | (cb & 0x3F);
        }
        if (!ok) { appendUtf16(out, kReplacement); ++i; continue; }
        appendUtf16(out, c);
        i += 1 + extra;
    }
    return out;
}

std::string utf16ToUtf8(std::u16string_view s) {
    std::string out;
    out.reserve(s.size());
    forEachCodePoint(s, [&](char32_t c) { appendUtf8(out, c); });
    return out;
}

std::u16string wideToUtf16(std::wstring_view w) {
    std::u16string out;
    out.reserve(w.size());
    for (wchar_t c : w) appendUtf16(out, static_cast<char32_t>(c));
    return out;
}

std::wstring utf16ToWide(std::u16string_view s) {
    std::wstring out;
    out.reserve(s.size());
    forEachCodePoint(s, [&](char32_t c) { out += static_cast<wchar_t>(c); });
    return out;
}

BSTR allocBstr(std::u16string_view text) {
    if (text.size() > UINT32_MAX / 2) return nullptr;
    return SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

BSTR allocBstrUtf8(std::string_view utf8) { return allocBstr(utf8ToUtf16(utf8)); }

BSTR allocBstrWide(std::wstring_view wide) { return allocBstr(wideToUtf16(wide)); }

BSTR allocBstrForWriting(std::size_t units) {
    if (units > UINT32_MAX / 2) return nullptr;
    return allocate(nullptr, static_cast<std::uint32_t>(units * 2), false);
}

}  // namespace platform::com
