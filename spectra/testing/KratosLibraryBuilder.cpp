/*
 * Encodes entries into the five byte vectors of a Kratos library, and offers calls to locate, cut
 * or overwrite parts of them so that tests can damage a file on purpose. build() appends one
 * record per entry to every file, passing peaks through peakWord() and texts through textCodes()
 * and packCodes(). Records have a fixed size except in .l5, so text positions are noted as they
 * arise, in .l4 for the reader and in textPositions for recordOffset().
 */
#include "spectra/testing/KratosLibraryBuilder.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace spectra_testing {
namespace {

constexpr int kPeaksPerEntry = 20;
constexpr int kL1Peaks = 4;
constexpr int kTextCodes = 96;
constexpr int kSeparator = 38;
constexpr int kShift = 39;
// Characters reached through the shift code, by code (written independently of the reader's table).
using namespace std::string_view_literals;
// The table starts with a zero character, so it needs the sv suffix: built from a plain pointer,
// the view would end at once. A character's place is its code, such as 14 for '.' and 24 for '?'.
constexpr std::string_view kShifted = "\0! #$%&'()*+,-./    ;<=>?   [\\]^_"sv;
static_assert(kShifted.size() == 33);

void put16(std::vector<std::uint8_t>& b, std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
}

std::vector<std::uint8_t>& at(std::array<std::vector<std::uint8_t>, 5>& files, int file) {
    if (file < 1 || file > 5) throw std::out_of_range("Kratos library files are numbered 1 to 5");
    return files[static_cast<std::size_t>(file - 1)];
}

}  // namespace

// Mass takes the low 10 bits, the abundance code the next 5, and bit 15 marks a quartered
// abundance. Mass 57 at 100 percent has code 25 and gives 0xE439. The clamps keep each value
// inside its own bits.
std::uint16_t KratosLibraryBuilder::peakWord(int mass, int abundance) {
    const auto m = static_cast<std::uint16_t>(std::clamp(mass, 0, 1023));
    const int a = std::clamp(abundance, 0, 124);
    if (a <= 31) return static_cast<std::uint16_t>(m | (a << 10));
    const int quarter = std::min(31, static_cast<int>(std::lround(a / 4.0)));
    return static_cast<std::uint16_t>(0x8000 | (quarter << 10) | m);
}

int KratosLibraryBuilder::storedAbundance(int abundance) {
    // The mass has no bearing on the abundance bits, so any will do. An abundance of 45 is stored
    // as 11 quarters and reads back as 44.
    const std::uint16_t w = peakWord(1, abundance);
    const int code = (w >> 10) & 31;
    return (w & 0x8000) ? 4 * code : code;
}

std::string KratosLibraryBuilder::dottedFormula(std::string_view formula) {
    std::string out;
    for (char c : formula) {
        if (c >= 'A' && c <= 'Z') {
            // Each capital starts a new symbol, so the input must have its second letters in lower
            // case: "CL" would come out as "C.L".
            if (!out.empty()) out += '.';
            out += c;
        } else if (c >= 'a' && c <= 'z') {
            out += static_cast<char>(c - 'a' + 'A');  // the second letter of a symbol
        } else {
            out += c;
        }
    }
    return out;
}

// Letters are codes 1 to 26, digits 27 to 36 and the hyphen 37; other characters take a shift code
// and a table place. "C2.H5" becomes 3, 29, 39, 14, 8, 32. A space in the formula also goes
// through the shift, so the first 38 is the end of the formula.
std::vector<int> KratosLibraryBuilder::textCodes(std::string_view formula, std::string_view name) {
    std::vector<int> codes;
    auto put = [&](char c, bool inName) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c >= 'A' && c <= 'Z') {
            codes.push_back(c - 'A' + 1);
        } else if (c >= '0' && c <= '9') {
            codes.push_back(c - '0' + 27);
        } else if (c == '-') {
            codes.push_back(37);
        } else if (c == ' ' && inName) {
            codes.push_back(kSeparator);  // inside the name the separator stands for a space
        } else {
            // The search starts at 1 so that no character gets the table's code 0; what the table
            // lacks is written as '?'.
            const std::size_t k = kShifted.find(c, 1);
            codes.push_back(kShift);
            codes.push_back(k == std::string_view::npos ? static_cast<int>(kShifted.find('?')) : static_cast<int>(k));
        }
    };
    for (char c : dottedFormula(formula)) put(c, false);
    codes.push_back(kSeparator);
    for (char c : name) put(c, true);
    return codes;
}

std::vector<std::uint16_t> KratosLibraryBuilder::packCodes(const std::vector<int>& codes) {
    std::vector<std::uint16_t> words;
    for (std::size_t i = 0; i < codes.size(); i += 3) {
        int w = 0;
        // Codes are at most 39, so the largest word is 63999 and fits 16 bits. Codes 3, 29, 39
        // give 3 * 1600 + 29 * 40 + 39 = 5999. Places past the end are filled with 0, the end
        // code.
        for (std::size_t k = 0; k < 3; ++k) w = w * 40 + (i + k < codes.size() ? codes[i + k] : 0);
        words.push_back(static_cast<std::uint16_t>(w));
    }
    return words;
}

KratosLibraryFiles KratosLibraryBuilder::build() const {
    KratosLibraryFiles out;
    auto& l1 = out.files[0];
    auto& l2 = out.files[1];
    auto& l3 = out.files[2];
    auto& l4 = out.files[3];
    auto& l5 = out.files[4];
    const auto n = static_cast<std::uint32_t>(m_entries.size());
    put16(l1, kFormatWord);
    put16(l1, n + 1);
    l1.resize(8, 0);
    l2.assign(32, 0);
    l3.assign(8, 0);
    l4.assign(4, 0);
    l5.assign(64, 0);
    // A position for record 0 lets textPositions be indexed by entry numbers, which start at 1.
    out.textPositions.push_back(0);
    for (const KratosEntry& e : m_entries) {
        auto peaks = e.peaks;
        std::stable_sort(peaks.begin(), peaks.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        if (peaks.size() > kPeaksPerEntry) peaks.resize(kPeaksPerEntry);
        for (int k = 0; k < kPeaksPerEntry; ++k) {
            const std::uint16_t w = k < static_cast<int>(peaks.size())
                                        ? peakWord(peaks[static_cast<std::size_t>(k)].first, peaks[static_cast<std::size_t>(k)].second)
                                        : 0;
            // All 20 words are written even for a spectrum with fewer peaks, since the fixed
            // record sizes are what recordOffset() counts on.
            put16(k < kL1Peaks ? l1 : l2, w);
        }
        put16(l3, static_cast<std::uint32_t>(e.molWeight));
        put16(l3, static_cast<std::uint32_t>(e.auxNumber));
        l3.resize(l3.size() + 4, 0);

        std::vector<int> codes = textCodes(e.formula, e.name);
        if (e.withoutEndCode) {
            while (codes.size() < kTextCodes) codes.push_back('X' - 'A' + 1);
        } else if (codes.size() < kTextCodes) {
            codes.push_back(0);
        }
        if (codes.size() > kTextCodes) codes.resize(kTextCodes);
        // Taken before the text is appended, so it is where this record begins.
        const std::uint32_t position = static_cast<std::uint32_t>(l5.size());
        if (position > 0xFFFFFF) throw std::length_error("text positions of a Kratos library hold 24 bits");
        out.textPositions.push_back(position);
        l4.push_back(0);
        l4.push_back(static_cast<std::uint8_t>(position >> 16));
        put16(l4, position & 0xFFFF);
        for (std::uint16_t w : packCodes(codes)) put16(l5, w);
    }
    return out;
}

std::string KratosLibraryFiles::writeTo(const std::string& folder, const std::string& baseName) const {
    std::filesystem::create_directories(folder);
    std::string first;
    for (std::size_t k = 0; k < files.size(); ++k) {
        const auto path = std::filesystem::path(folder) / (baseName + "." + extensions[k]);
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(files[k].data()), static_cast<std::streamsize>(files[k].size()));
        if (k == 0) first = path.string();
    }
    return first;
}

std::size_t KratosLibraryFiles::recordOffset(int file, int entry) const {
    const auto e = static_cast<std::size_t>(entry);
    switch (file) {
        case 1: return 8 * e;
        case 2: return 32 * e;
        case 3: return 8 * e;
        case 4: return 4 * e;
        case 5: return textPositions.at(e);
        default: throw std::out_of_range("Kratos library files are numbered 1 to 5");
    }
}

void KratosLibraryFiles::truncate(int file, std::size_t size) {
    auto& b = at(files, file);
    // Never lengthens: a size at or beyond the present one leaves the file as it is.
    if (size < b.size()) b.resize(size);
}

void KratosLibraryFiles::setWord(int file, std::size_t offset, std::uint16_t value) {
    auto& b = at(files, file);
    if (offset + 2 > b.size()) throw std::out_of_range("word outside the file");
    b[offset] = static_cast<std::uint8_t>(value >> 8);
    b[offset + 1] = static_cast<std::uint8_t>(value);
}

KratosEntry KratosLibraryBuilder::fromChemStation(const LibraryEntry& e) {
    KratosEntry k;
    k.name = e.name;
    for (char& c : k.name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    k.formula = e.formula;
    // The fraction rounds up from 0.8, so 78.799 gives 78 and 78.8 gives 79.
    k.molWeight = static_cast<int>((e.molWeightMilli + 200) / 1000);
    // The field is one 16-bit word, so the CAS number is reduced to fit: 71432 becomes 5896.
    k.auxNumber = static_cast<int>(e.cas % 65536);
    auto peaks = e.peaks;
    std::stable_sort(peaks.begin(), peaks.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    if (peaks.size() > kPeaksPerEntry) peaks.resize(kPeaksPerEntry);
    // The peaks are sorted, so the first is the largest. The lower limit keeps the percentages
    // from dividing by zero when all abundances are 0.
    const double largest = peaks.empty() ? 1 : std::max(peaks[0].second, 1e-9);
    for (const auto& [mass, abundance] : peaks)
        k.peaks.emplace_back(static_cast<int>(std::lround(mass)),
                             std::max(1, static_cast<int>(std::lround(100.0 * abundance / largest))));
    return k;
}

std::vector<KratosEntry> KratosLibraryBuilder::generate(int count, std::uint32_t seed) {
    std::vector<KratosEntry> out;
    out.reserve(static_cast<std::size_t>(std::max(count, 0)));
    for (const auto& e : ChemStationLibraryBuilder::generate(count, seed)) out.push_back(fromChemStation(e));
    return out;
}

}  // namespace spectra_testing
