#pragma once
// The base of every analysed curve (a mass spectrum, an ion chromatogram): its status word, the
// data id its caller gives it, and the calculation operations every curve offers. The result file
// of the instrument software stores and reloads these objects through Serialize.
#include <cstdint>
#include <string>

#include "outside/ledgra/BaseResult.h"
#include "quanbel/Export.h"

class Preferences;

/// Bits of a curve's status word: what has been done to the curve so far.
enum CURVE_STATUS : std::uint32_t {
    STATUS_LOADED = 0x1,
    STATUS_THRESHOLD = 0x2,
    STATUS_MZ_ASSIGNED = 0x4,
    STATUS_BASELINE = 0x8,
    STATUS_PEAKS = 0x10,
    STATUS_SUM = 0x20,
    STATUS_DIFFERENCE = 0x40,
    STATUS_MULTI_STATE = 0x80,
    STATUS_NOISE = 0x100,
    STATUS_SMOOTHED = 0x200,
    // Set by callers only; together with STATUS_CHARGE_STATES it stops every calculation.
    STATUS_CALC_LOCK = 0x400,
    STATUS_CHARGE_STATES = 0x10000,
};

class QUANBEL_API CurveCommand : public BaseResult {
public:
    /// Which neighbour an m/z between two points gives: 0 the point below, any other the point above.
    enum CONVERSION_TYPE : std::int32_t { CONVERT_BELOW = 0, CONVERT_ABOVE = 1 };

    CurveCommand() = default;
    CurveCommand(const CurveCommand&) = default;
    CurveCommand& operator=(const CurveCommand&) = default;
    ~CurveCommand() override;

    /// Loading: the record replaces status word and data id; storing: writes it.
    void Serialize(platform::Archive& archive) override;
    ResultFile::RESULT_TYPE QResultType() const override;

    virtual std::wstring QTitleString() const = 0;
    virtual bool CalcBaseline(const Preferences& prefs) = 0;
    virtual bool CalcBaselineSubtract(const Preferences& prefs) = 0;
    virtual bool CalcNoise(const Preferences& prefs) = 0;
    virtual bool CalcPeakDetect(const Preferences& prefs) = 0;
    virtual bool CalcSmooth(const Preferences& prefs) = 0;
    virtual bool CalcThreshold(const Preferences& prefs) = 0;
    virtual bool CalcThresholdSubtract(const Preferences& prefs) = 0;

    /// With `bits` 0: whether the word is 0; otherwise whether every bit of `bits` is set.
    bool QStatus(std::uint32_t bits) const;
    /// ORs `bits` in; 0 clears the whole word.
    void WStatus(std::uint32_t bits);
    void UnWStatus(std::uint32_t bits) { m_status &= ~bits; }
    std::uint32_t QStatusWord() const { return m_status; }
    void WStatusWord(std::uint32_t word) { m_status = word; }
    std::uint32_t QDataID() const { return m_dataId; }
    void WDataID(std::uint32_t id) { m_dataId = id; }

protected:
    /// Both calculation locks set: no calculation may run.
    bool CalcLocked() const;

private:
    /// The 12-byte record: version 0, status word, data id. Another version throws
    /// ResultFile::ERR_UNSUPPORTED_VERSION by value with the object unchanged.
    virtual void Load(platform::Archive& archive);
    virtual void Store(platform::Archive& archive) const;

    std::uint32_t m_status = 0;
    std::uint32_t m_dataId = 0;
};
