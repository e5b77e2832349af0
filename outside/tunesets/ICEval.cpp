/*
 * Gives checked access to the evaluation's entries and converts the list to and from a binary
 * stream and XML. The binary form has fixed fields, so reader and writer must go through them in
 * the same order. The XML form names its values, and an attribute left out keeps the default of a
 * new entry. Both readers fill a local ICEval and move it into the target last, so an exception on
 * the way leaves the target as it was.
 */
#include "outside/tunesets/ICEval.h"

#include <charconv>
#include <sstream>
#include <stdexcept>
#include <string>

#include "mervane/ABString.h"
#include "mervane/BinaryStream.h"
#include "mervane/XMLBuilder.h"
#include "mervane/XMLParser.h"
#include "platform/Text.h"

namespace {
constexpr std::uint32_t kTag = 0x56454349;  // "ICEV" as it lies in the stream
constexpr std::uint32_t kVersion = 1;
const char* const kUnknownFormat = "ion-chromatogram evaluation block in an unknown format";

// 17 significant digits are enough to get the same double back on reading; 0.1 is written as
// 0.10000000000000001. The text is plain ASCII, so widening it character by character is enough.
std::wstring number(double v) {
    const std::string s = platform::cformat("%.17g", v);
    return std::wstring(s.begin(), s.end());
}

// Up to four numbers one blank apart; exactly four of them or the entry is refused.
template <class T>
std::array<T, ICEvalEntry::kSlots> fourNumbers(const std::wstring& text) {
    std::array<T, ICEvalEntry::kSlots> out {};
    std::istringstream in(ABWideToUtf8(text));
    std::string word;
    std::size_t n = 0;
    // Extraction skips any run of white space, so the reading is looser than the single blanks
    // that are written.
    while (in >> word) {
        T v {};
        const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
        // The count is tested before the store below, so a fifth word cannot write past the array.
        // A word must be used up whole: "1x" is refused, and for the unsigned types so are "-1"
        // and a value too large for the type.
        if (n == out.size() || ec != std::errc() || end != word.data() + word.size())
            throw std::runtime_error("ion-chromatogram evaluation entry with an invalid list: " + ABWideToUtf8(text));
        out[n++] = v;
    }
    // Too few words end the loop without an error: "1 0 1" arrives here with n at 3 and is
    // refused.
    if (n != out.size())
        throw std::runtime_error("ion-chromatogram evaluation entry with an invalid list: " + ABWideToUtf8(text));
    return out;
}

double oneNumber(const std::wstring& text) {
    const std::string s = ABWideToUtf8(text);
    double v = 0;
    // from_chars does not depend on the locale and skips no blanks, so "1.5" is read while " 1.5",
    // "1,5" and "1.5 " are refused.
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size())
        throw std::runtime_error("ion-chromatogram evaluation entry with an invalid number: " + s);
    return v;
}
}  // namespace

ICEvalEntry ICEval::QEntry(std::int32_t index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= m_entries.size())
        throw std::out_of_range("ion-chromatogram evaluation entry " + std::to_string(index) + " of " +
                                std::to_string(m_entries.size()));
    return m_entries[static_cast<std::size_t>(index)];
}

// Replaces an existing entry only; an index equal to the number of entries is refused, and the
// list grows through AddEntry alone.
void ICEval::WEntry(std::int32_t index, const ICEvalEntry& entry) {
    if (index < 0 || static_cast<std::size_t>(index) >= m_entries.size())
        throw std::out_of_range("ion-chromatogram evaluation entry " + std::to_string(index) + " of " +
                                std::to_string(m_entries.size()));
    m_entries[static_cast<std::size_t>(index)] = entry;
}

std::size_t ICEval::QNumEICTraces() const {
    std::size_t n = 0;
    for (const auto& e : m_entries) n += e.QIsEIC() ? 1 : 0;
    return n;
}

ICEvalEntry ICEval::QEICTraceN(std::size_t n) const {
    // With the entries EIC, BIC, EIC, n = 1 passes the first at seen = 0, skips the BIC and
    // returns the third; n = 2 finds none and reports "EIC trace 2 of 2".
    std::size_t seen = 0;
    for (const auto& e : m_entries)
        if (e.QIsEIC() && seen++ == n) return e;
    throw std::out_of_range("EIC trace " + std::to_string(n) + " of " + std::to_string(seen));
}

BinaryWriter& operator<<(BinaryWriter& w, const ICEval& eval) {
    w << kTag << kVersion << static_cast<std::uint32_t>(eval.QNumEntries());
    for (const ICEvalEntry& e : eval.QEntries()) {
        w << e.QIsEIC();
        // Curves and ids are written in full for EIC entries too, so the reader needs no case for
        // the type.
        for (std::size_t c = 0; c < ICEvalEntry::kSlots; ++c) w << e.QCurveOn(c);
        for (std::size_t s = 0; s < ICEvalEntry::kSlots; ++s) w << e.QId(s);
        w << e.QMZ() << e.QTolerance();
    }
    return w;
}

BinaryReader& operator>>(BinaryReader& r, ICEval& eval) {
    std::uint32_t tag = 0, version = 0, count = 0;
    r >> tag;
    // The tag is judged before anything more is read, so a foreign block is refused by its tag
    // even if it ends right there.
    if (tag != kTag) throw std::runtime_error(kUnknownFormat);
    r >> version;
    if (version != kVersion) throw std::runtime_error(kUnknownFormat);
    r >> count;
    // Entries are added as they are read, never reserved by the count: a count larger than the
    // stream ends in the stream's read failure.
    ICEval read;
    for (std::uint32_t i = 0; i < count; ++i) {
        // A new entry for each pass, so nothing carries over from the one before.
        ICEvalEntry e;
        bool flag = false;
        r >> flag;
        e.WIsEIC(flag);
        for (std::size_t c = 0; c < ICEvalEntry::kSlots; ++c) {
            r >> flag;
            e.WCurveOn(c, flag);
        }
        for (std::size_t s = 0; s < ICEvalEntry::kSlots; ++s) {
            std::uint32_t id = 0;
            r >> id;
            e.WId(s, id);
        }
        double mz = 0, tolerance = 0;
        r >> mz >> tolerance;
        e.WMZ(mz);
        e.WTolerance(tolerance);
        read.AddEntry(e);
    }
    eval = std::move(read);
    return r;
}

const XMLBuilder& operator<<(const XMLBuilder& b, const ICEval& eval) {
    b.StartList(L"ICEval");
    for (const ICEvalEntry& e : eval.QEntries()) {
        std::wstring curves, ids;
        for (std::size_t s = 0; s < ICEvalEntry::kSlots; ++s) {
            // The blank goes in front of all but the first value, giving "1 0 1 1" with nothing at
            // either end, as fourNumbers() reads it.
            curves += (s ? L" " : L"") + std::wstring(e.QCurveOn(s) ? L"1" : L"0");
            ids += (s ? L" " : L"") + std::to_wstring(e.QId(s));
        }
        b.StartNode(L"Entry");
        b.WAttribute(L"Type", e.QIsEIC() ? L"EIC" : L"BIC");
        b.WAttribute(L"MZ", number(e.QMZ()));
        b.WAttribute(L"Tolerance", number(e.QTolerance()));
        b.WAttribute(L"Curves", curves);
        b.WAttribute(L"Ids", ids);
        b.EndNode();
    }
    b.EndList();
    return b;
}

const XMLParser& operator>>(const XMLParser& p, ICEval& eval) {
    ICEval read;
    int count = 0;
    if (p.StartList(L"ICEval", count)) {
        for (int i = 0; i < count; ++i) {
            // An item of another name still uses up one of the counted items and has to be
            // skipped, so that the next pass meets the item after it.
            if (!p.StartNode(L"Entry")) {
                p.SkipItem();
                continue;
            }
            ICEvalEntry e;
            std::wstring text;
            // Anything but "BIC" is taken as EIC, which is also the default when the attribute is
            // missing.
            if (p.QAttribute(L"Type", text)) e.WIsEIC(text != L"BIC");
            // Missing attributes leave the entry's defaults: m/z 0, tolerance 0.5, the four curves
            // on and the ids 0.
            if (p.QAttribute(L"MZ", text)) e.WMZ(oneNumber(text));
            if (p.QAttribute(L"Tolerance", text)) e.WTolerance(oneNumber(text));
            if (p.QAttribute(L"Curves", text)) {
                const auto on = fourNumbers<unsigned>(text);
                // Any number other than 0 turns a curve on: "2 0 1 0" reads as on, off, on, off.
                for (std::size_t c = 0; c < ICEvalEntry::kSlots; ++c) e.WCurveOn(c, on[c] != 0);
            }
            if (p.QAttribute(L"Ids", text)) {
                const auto ids = fourNumbers<std::uint32_t>(text);
                for (std::size_t s = 0; s < ICEvalEntry::kSlots; ++s) e.WId(s, ids[s]);
            }
            p.EndNode();
            read.AddEntry(e);
        }
        p.EndList();
    }
    eval = std::move(read);
    return p;
}
