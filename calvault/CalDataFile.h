#pragma once
// A TOF data file with the mass calibration in force for it. Besides each tune's stored
// calibration a file can be recalibrated through its companion calibration file (same folder and
// base name, ".tofcal2", else the legacy ".tofcal", found whatever its letter case): an external
// calibration (one tune's calibration for every spectrum) or a lock-mass table (one polynomial a
// spectrum). OpenRead loads the companion; QCurrentCal answers the calibrated tune of a spectrum.
//
// Like the facade, every operation but QPreferences returns false and keeps a last error
// instead of throwing; texts built here end with " FileName = " and the file's path and are
// logged at ERROR on "calvault".
#include <cstdint>
#include <memory>
#include <string>

#include "calvault/DataFileIntf.h"

class Preferences;

namespace CALVAULT {

class LockMassTable;
class TofCalibrate;

class CALVAULT_API CalDataFile : public DataFileIntf {
public:
    /// The calibration in force, tested in the order ExternalCal, LockMassCal, StoredCal.
    enum CalibrationMode : std::int32_t { StoredCal = 0, ExternalCal = 1, LockMassCal = 2 };

    CalDataFile();
    ~CalDataFile() override;

    /// Drops any calibration, opens the file, then loads its companion. A damaged companion does
    /// not fail the open: the answer is true, the stored calibration stays in force and the
    /// reason is the last error.
    bool OpenRead(const std::wstring& path) override;
    /// Closes and returns to the stored calibration.
    bool Close() override;
    /// The stored tune of the record's tune number, with the calibration in force: the external
    /// points, order, coefficients and density; or the spectrum's lock-mass coefficients with
    /// order 2 (refused when the spectrum has no entry or fewer than three coefficients).
    bool QCurrentCal(const RawSpectrumInfo& info, Tune& tune) const override;
    /// By tune: false, last error untouched, for a lock-mass corrected file (its coefficients
    /// belong to spectra, not tunes).
    bool QCurrentCal(std::uint32_t tuneId, Tune& tune) const;

    CalibrationMode QCalibrationMode() const;
    bool QIsExternalCal() const;
    /// The calibration for every spectrum; drops the lock-mass table. A calibration without
    /// named points gives no coefficients and so does not count as loaded.
    void SetExternalCalibration(const TofCalibrate& calibration);
    /// Back to the stored calibration.
    void SetDefault();
    /// A copy of the held table, or an empty one.
    LockMassTable QLockMassTable() const;
    /// Holds a copy (even an empty table) and drops the external calibration.
    void WLockMassTable(const LockMassTable& table);
    /// The lock-mass table's preferences; the only operation that throws: ZLMException "Data
    /// file isn't lockmass corrected, no preferences to retrieve" in any other mode.
    Preferences QPreferences() const;
    /// Writes `table` as the file's ".tofcal2" companion (over one of any letter case) through a
    /// temporary file, so a failed save keeps the old companion. A table whose errors cover every
    /// spectrum writes nothing and answers true; one whose entries do not cover every spectrum
    /// is refused.
    bool SaveCalibration(const LockMassTable& table) const;

    /// The companion of the data file `path`: ".tofcal2" of any letter case, else ".tofcal";
    /// true when one exists. Otherwise `name` is the ".tofcal2" name and the answer false; a path
    /// without a file name has no companion (`name` empty).
    static bool GetExtCalFilename(const std::wstring& path, std::wstring& name);
    /// An external-calibration companion (or, when it cannot be opened, a legacy one through the
    /// legacy library) into `tune`, which changes only on success. False when neither reads
    /// it; `errorText`, when given, then says why ("Calibration file doesn't exist").
    static bool LoadExternalCalibration(const std::wstring& path, Tune& tune, std::wstring* errorText = nullptr);
    /// Writes `tune` as an external-calibration companion through a temporary file.
    static bool SaveExternalCalibration(const std::wstring& path, const Tune& tune);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace CALVAULT
