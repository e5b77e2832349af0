#pragma once
// The ion-chromatogram evaluation of a method: an ordered list of entries, each an extracted-ion
// (EIC) trace or a BIC entry of four curves, with the id slots a method numbers them by.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class BinaryReader;
class BinaryWriter;
class XMLBuilder;
class XMLParser;

class ICEvalEntry {
public:
    static constexpr std::size_t kSlots = 4;  // curves of a BIC entry, id slots of any entry

    /// An EIC entry uses one trace and the first id slot; a BIC entry four curves and slots.
    bool QIsEIC() const { return m_isEIC; }
    void WIsEIC(bool eic) { m_isEIC = eic; }
    /// Curve `c` (0 to 3) of a BIC entry is drawn; std::out_of_range for another c.
    bool QCurveOn(std::size_t c) const { return m_curveOn.at(c); }
    void WCurveOn(std::size_t c, bool on) { m_curveOn.at(c) = on; }
    std::uint32_t QId(std::size_t slot) const { return m_ids.at(slot); }
    void WId(std::size_t slot, std::uint32_t id) { m_ids.at(slot) = id; }
    /// Centre and half width of an EIC trace, m/z.
    double QMZ() const { return m_mz; }
    void WMZ(double mz) { m_mz = mz; }
    double QTolerance() const { return m_tolerance; }
    void WTolerance(double tolerance) { m_tolerance = tolerance; }

    bool operator==(const ICEvalEntry&) const = default;

private:
    bool m_isEIC = true;
    std::array<bool, kSlots> m_curveOn {true, true, true, true};
    std::array<std::uint32_t, kSlots> m_ids {};
    double m_mz = 0.0;
    double m_tolerance = 0.5;
};

class ICEval {
public:
    std::size_t QNumEntries() const { return m_entries.size(); }
    /// A copy of entry `index`; std::out_of_range when there is no such entry.
    ICEvalEntry QEntry(std::int32_t index) const;
    void WEntry(std::int32_t index, const ICEvalEntry& entry);
    void AddEntry(const ICEvalEntry& entry) { m_entries.push_back(entry); }
    const std::vector<ICEvalEntry>& QEntries() const { return m_entries; }
    void Clear() { m_entries.clear(); }

    /// The EIC entries alone, in list order.
    std::size_t QNumEICTraces() const;
    /// EIC entry `n` (0-based among the EIC entries); std::out_of_range beyond them.
    ICEvalEntry QEICTraceN(std::size_t n) const;

    bool operator==(const ICEval&) const = default;

private:
    std::vector<ICEvalEntry> m_entries;
};

// Binary form: the tag "ICEV", version 1, a 32-bit entry count, then per entry the EIC flag, the
// four curve flags, the four ids, the m/z and the tolerance. Reading any other tag or version
// throws std::runtime_error "ion-chromatogram evaluation block in an unknown format" (an
// instrument's own evaluation blocks among them); the evaluation is replaced only by a whole read.
BinaryWriter& operator<<(BinaryWriter& writer, const ICEval& eval);
BinaryReader& operator>>(BinaryReader& reader, ICEval& eval);
// XML form: element "ICEval" under the open element, one "Entry" item an entry with the
// attributes "Type" (EIC or BIC), "MZ", "Tolerance", "Curves" and "Ids" (four numbers each).
// Reading replaces the evaluation (empty without the element); items of another name are passed
// over; a value that is not a number throws std::runtime_error.
const XMLBuilder& operator<<(const XMLBuilder& builder, const ICEval& eval);
const XMLParser& operator>>(const XMLParser& parser, ICEval& eval);
