// Base64 straight into UTF-16 units and back out of them: the text of the binary answers,
// megabytes at a time. A vectorised form (AVX2) where the processor has it, the plain one
// elsewhere and for the tail; both give the same units and bytes. KESTRUM_SIMD=none keeps to the
// plain form (tests run both).
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "mervane/Base64Decode.h"
#include "platform/Simd.h"
#include "mervane/XMLText.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Whole groups of three bytes; returns the bytes consumed.
template <class Unit>
std::size_t encodeGroups(const std::uint8_t* in, std::size_t size, Unit* out) {
    std::size_t i = 0;
    for (; i + 3 <= size; i += 3, out += 4) {
        const std::uint32_t v = (std::uint32_t {in[i]} << 16) | (std::uint32_t {in[i + 1]} << 8) | in[i + 2];
        out[0] = static_cast<Unit>(kAlphabet[v >> 18]);
        out[1] = static_cast<Unit>(kAlphabet[(v >> 12) & 63]);
        out[2] = static_cast<Unit>(kAlphabet[(v >> 6) & 63]);
        out[3] = static_cast<Unit>(kAlphabet[v & 63]);
    }
    return i;
}

// The last one or two bytes, padded.
template <class Unit>
void encodeTail(const std::uint8_t* in, std::size_t left, Unit* out) {
    if (left == 0) return;
    const std::uint32_t v = (std::uint32_t {in[0]} << 16) | (left == 2 ? std::uint32_t {in[1]} << 8 : 0);
    out[0] = static_cast<Unit>(kAlphabet[v >> 18]);
    out[1] = static_cast<Unit>(kAlphabet[(v >> 12) & 63]);
    out[2] = static_cast<Unit>(left == 2 ? kAlphabet[(v >> 6) & 63] : '=');
    out[3] = static_cast<Unit>('=');
}

#if defined(__x86_64__)
// 24 bytes a step (Mula's method): each 128-bit lane takes 12 bytes, spreads every three into a
// 32-bit word, cuts out the four 6-bit indices with two multiplies, maps them to characters with
// one table lookup and widens them to UTF-16. The loads read 4 bytes beyond the step's 24, so
// the loop stops 4 bytes short of the end. Returns the bytes consumed (a multiple of 3).
__attribute__((target("avx2"))) std::size_t encodeAvx2(const std::uint8_t* in, std::size_t size, char16_t* out) {
    const __m256i spread = _mm256_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10,  //
                                            1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10);
    const __m256i highMask = _mm256_set1_epi32(0x0fc0fc00);
    const __m256i highShift = _mm256_set1_epi32(0x04000040);
    const __m256i lowMask = _mm256_set1_epi32(0x003f03f0);
    const __m256i lowShift = _mm256_set1_epi32(0x01000010);
    // Offsets from an index to its character by range: A-Z, a-z, 0-9, '+', '/'.
    const __m256i offsets = _mm256_setr_epi8('a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                                             '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0,
                                             'a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                                             '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0);
    std::size_t i = 0;
    for (; i + 28 <= size; i += 24, out += 32) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 12));
        const __m256i bytes = _mm256_shuffle_epi8(_mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1), spread);
        const __m256i indices =
            _mm256_or_si256(_mm256_mulhi_epu16(_mm256_and_si256(bytes, highMask), highShift),
                            _mm256_mullo_epi16(_mm256_and_si256(bytes, lowMask), lowShift));
        // 0-51 -> 0, 52-61 -> 1-10, 62 -> 11, 63 -> 12; then 0-25 -> 13 (A-Z), 26-51 stay 0.
        __m256i range = _mm256_subs_epu8(indices, _mm256_set1_epi8(51));
        range = _mm256_or_si256(range, _mm256_and_si256(_mm256_cmpgt_epi8(_mm256_set1_epi8(26), indices),
                                                        _mm256_set1_epi8(13)));
        const __m256i text = _mm256_add_epi8(indices, _mm256_shuffle_epi8(offsets, range));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_cvtepu8_epi16(_mm256_castsi256_si128(text)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 16),
                            _mm256_cvtepu8_epi16(_mm256_extracti128_si256(text, 1)));
    }
    return i;
}

// 32 units a step into 24 bytes: the units narrowed to bytes with saturation (anything above
// 0xff becomes a byte outside the alphabet, as do negative halves); each byte checked by its two
// halves (a byte is of the alphabet when the classes its low half allows hold the class of its
// high half) and moved to its value by its high half's offset ('/' shares '+''s); then four
// 6-bit values joined into three bytes with two multiply-adds. Stops before the first step that
// holds any other character (white space, padding, the text's end); returns the units taken.
__attribute__((target("avx2"))) std::size_t decodeAvx2(const char16_t* in, std::size_t size, std::uint8_t* out) {
    // High halves: 2 ('+' '/'), 3 (digits), 4 and 6 (A-O, a-o), 5 and 7 (P-Z, p-z); others none.
    const __m256i classOf = _mm256_setr_epi8(0, 0, 1, 2, 4, 8, 4, 8, 0, 0, 0, 0, 0, 0, 0, 0,  //
                                             0, 0, 1, 2, 4, 8, 4, 8, 0, 0, 0, 0, 0, 0, 0, 0);
    // The classes each low half is of the alphabet in: 0 digits and P p; 1-9 digits and letters;
    // A letters; B '+' and letters; C-E letters; F '/' and letters.
    const __m256i allowed = _mm256_setr_epi8(0x0a, 0x0e, 0x0e, 0x0e, 0x0e, 0x0e, 0x0e, 0x0e, 0x0e, 0x0e, 0x0c, 0x05,
                                             0x04, 0x04, 0x04, 0x05,  //
                                             0x0a, 0x0e, 0x0e, 0x0e, 0x0e, 0x0e, 0x0e, 0x0e, 0x0e, 0x0e, 0x0c, 0x05,
                                             0x04, 0x04, 0x04, 0x05);
    const __m256i offsetOf = _mm256_setr_epi8(0, 0, 62 - '+', 52 - '0', -'A', -'A', 26 - 'a', 26 - 'a', 0, 0, 0, 0, 0,
                                              0, 0, 0,  //
                                              0, 0, 62 - '+', 52 - '0', -'A', -'A', 26 - 'a', 26 - 'a', 0, 0, 0, 0, 0,
                                              0, 0, 0);
    const __m256i nibble = _mm256_set1_epi8(0x0f);
    const __m256i slash = _mm256_set1_epi8('/');
    const __m256i slashFix = _mm256_set1_epi8(('/' - '+') - (63 - 62));   // taken off '/' after '+''s offset
    const __m256i gather = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1,  //
                                            2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
    std::size_t i = 0;
    for (; i + 32 <= size; i += 32, out += 24) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i + 16));
        const __m256i c = _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xd8);
        const __m256i high = _mm256_and_si256(_mm256_srli_epi16(c, 4), nibble);
        const __m256i low = _mm256_and_si256(c, nibble);
        const __m256i fits = _mm256_and_si256(_mm256_shuffle_epi8(allowed, low), _mm256_shuffle_epi8(classOf, high));
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(fits, _mm256_setzero_si256())) != 0) break;
        const __m256i shift = _mm256_sub_epi8(_mm256_shuffle_epi8(offsetOf, high),
                                              _mm256_and_si256(_mm256_cmpeq_epi8(c, slash), slashFix));
        const __m256i values = _mm256_add_epi8(c, shift);
        // Pairs of values into 12 bits, pairs of those into 24, the three bytes of each 32-bit
        // word put first in text order, and the lanes' 12 bytes each put side by side.
        const __m256i pairs = _mm256_maddubs_epi16(values, _mm256_set1_epi32(0x01400140));
        const __m256i words = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000));
        const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(words, gather), lanes);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(bytes));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm256_extracti128_si256(bytes, 1));
    }
    return i;
}

#endif

int unitValue(char16_t c) { return c < 0x80 ? mervane_base64::kAsciiValues.value[c] : -1; }

}  // namespace

Base64Prefix Base64DecodePrefix(std::u16string_view units, std::uint8_t* out) {
#if defined(__x86_64__)
    static const bool avx2 = platform::avx2Wanted();
    if (avx2) return mervane_base64::decodePrefix(units, out, unitValue, decodeAvx2);
#endif
    return mervane_base64::decodePrefix(units, out, unitValue);
}

std::size_t Base64Length(std::size_t bytes) { return (bytes + 2) / 3 * 4; }

void Base64EncodeTo(std::span<const std::uint8_t> bytes, char16_t* out) {
    const std::uint8_t* in = bytes.data();
    std::size_t done = 0;
#if defined(__x86_64__)
    static const bool avx2 = platform::avx2Wanted();
    if (avx2) done = encodeAvx2(in, bytes.size(), out);
#endif
    done += encodeGroups(in + done, bytes.size() - done, out + done / 3 * 4);
    encodeTail(in + done, bytes.size() - done, out + done / 3 * 4);
}

std::wstring Base64Encode(std::span<const std::uint8_t> bytes) {
    std::wstring out(Base64Length(bytes.size()), L'\0');
    const std::size_t done = encodeGroups(bytes.data(), bytes.size(), out.data());
    encodeTail(bytes.data() + done, bytes.size() - done, out.data() + done / 3 * 4);
    return out;
}
