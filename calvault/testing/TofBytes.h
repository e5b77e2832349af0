#pragma once
// TOF data files written byte by byte from their layouts, for tests that need a file the library
// did not write: the container (header, typed objects, footer), the records inside it (spectrum
// index records, amplitude arrays, methods of every version with their tunes and time periods)
// and the companion calibration files. Nothing here calls the repository: a fixture that went
// through the code under test could not catch that code's faults.
//
// Every value is little-endian; a wide string is its 32-bit byte count and UTF-16LE units, a
// vector its 32-bit element count and the elements, a bool one byte.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/testing/TestSupport.h"

namespace calvault_testing {

using ByteVector = std::vector<std::uint8_t>;

/// Container object types.
enum ObjectType : std::uint32_t { kSpectrumInfo = 1, kSpectrumData = 2, kFooter = 3, kMethod = 4 };

/// A wide string as the chain's binary streams write it.
void appendWide(kestrum_test::Bytes& b, const std::u16string& text);

/// One named calibration point.
struct CalPointSpec {
    std::u16string name;
    std::vector<double> values;
};

/// The fields of a tune that tests look at; every other field is written as 0. The version words
/// are those of the current forms; a test sets another to see it refused.
struct TuneSpec {
    std::u16string name = u"Tune";
    std::u16string comment;
    std::int64_t lastSave = 1600000000;
    std::int32_t ionPolarity = 1;
    std::int32_t startBin = 0;
    std::int32_t totalBins = 16;
    float specPerSec = 10.0f;
    std::int32_t funcType = 0;
    std::u16string sourceGroup = u"1 - ESI";
    float flightTube = 0.0f;
    std::int32_t dataDensity = 1;
    std::int32_t polyOrder = 1;
    std::vector<std::int32_t> delays;
    std::u16string syringeName;
    std::vector<CalPointSpec> calPoints {{u"Low", {118.086255, 26105.53}}, {u"High", {922.009798, 73050.0}}};
    /// Constant term first.
    std::vector<double> coefficients {0.0, 0.01};

    std::uint32_t version = 1;
    std::uint32_t infoVersion = 1;
    std::uint32_t ionSourceVersion = 2;
    std::uint32_t controlVersion = 1;
    std::uint32_t syringeVersion = 2;
    std::uint32_t calPointVersion = 1;
};

/// One time period; the id written inside the record (the method's map key is given apart).
struct PeriodSpec {
    std::uint32_t periodId = 0;
    std::uint32_t compressMethod = 5;
    bool save = true;
    std::int32_t loops = 1;
    std::vector<std::uint32_t> tuneIds {0};
    std::vector<std::uint32_t> numSpectra {10};
    std::uint32_t version = 1;
};

/// One ion-chromatogram evaluation entry of the preferences library's block.
struct EvalEntrySpec {
    bool eic = true;
    bool curvesOn[4] {true, true, true, true};
    std::uint32_t ids[4] {};
    double mz = 100.0;
    double tolerance = 0.5;
};

/// A method; `version` selects the layout (1 to 4; any other word is written with the version-4
/// body, for refusal tests). The maps are written in the order given, keys as given.
struct MethodSpec {
    std::uint32_t version = 4;
    std::u16string name = u"Method";
    std::u16string description;
    std::vector<EvalEntrySpec> evalEntries;
    std::int32_t calMode = 0;
    std::vector<double> calMasses;
    std::vector<std::pair<std::uint32_t, TuneSpec>> tunes {{0, TuneSpec {}}};
    std::vector<std::pair<std::uint32_t, PeriodSpec>> periods {{0, PeriodSpec {}}};
    bool persisted = false;
    std::vector<std::uint8_t> evalPrefs;
};

/// A spectrum: its index record and its amplitude points.
struct SpectrumSpec {
    std::uint32_t number = 0;
    /// As stored: 5 ms units.
    std::uint32_t runTime = 0;
    std::uint32_t tuneNum = 0;
    std::uint32_t totalSums = 0;
    double tic = 0.0;
    std::int32_t polarity = 0;
    std::int32_t acqRate = 0;
    std::uint32_t compressed = 5;
    std::vector<double> points;
    std::uint32_t infoVersion = 1;
};

/// A lock-mass table of the calibration companion file.
struct LockMassSpec {
    std::uint32_t version = 0x80000001;
    std::vector<std::pair<std::uint32_t, std::vector<double>>> coefficients;
    std::vector<std::pair<std::uint32_t, std::u16string>> errors;
    std::vector<std::uint8_t> preferences;
};

ByteVector tuneBytes(const TuneSpec& tune);
ByteVector periodBytes(const PeriodSpec& period);
ByteVector methodBytes(const MethodSpec& method);
/// The 40-byte index record.
ByteVector spectrumInfoBytes(const SpectrumSpec& spectrum);
/// The point count, then the points.
ByteVector amplitudeBytes(const std::vector<double>& points);
/// The external-calibration companion: its version word, then the tune.
ByteVector externalCalibrationBytes(const TuneSpec& tune, std::uint32_t version = 2);
ByteVector lockMassBytes(const LockMassSpec& table);

/// A container file under construction. Objects are kept apart from their bytes, so a test can
/// also ask for the same file with two objects swapped.
class TofBytes {
public:
    /// Where an object lies in bytes(): its 8-byte header, then its data.
    struct Placed {
        std::uint32_t type;
        std::size_t headerAt;
        std::size_t dataAt;
        std::size_t size;
    };

    explicit TofBytes(std::uint32_t version = 5, std::int64_t created = 1600000000);

    TofBytes& object(std::uint32_t type, ByteVector data);
    TofBytes& method(const MethodSpec& method);
    /// The index record (type 1) followed by the amplitudes (type 2).
    TofBytes& spectrum(const SpectrumSpec& spectrum);
    TofBytes& info(const SpectrumSpec& spectrum);
    TofBytes& amplitudes(const std::vector<double>& points);
    /// The footer object and the trailing size word; a file without it has no end.
    TofBytes& footer(const std::u16string& user = u"", const std::u16string& description = u"",
                     std::uint32_t version = 1);

    ByteVector bytes() const;
    /// The objects in file order, the footer (when there is one) last.
    std::vector<Placed> objects() const;
    /// Offset of the footer's object header; the size of bytes() when there is no footer.
    std::size_t footerAt() const;
    /// The file up to the footer's object header.
    ByteVector withoutFooter() const;
    /// The file with objects `a` and `b` (indices into objects(), footer excluded) exchanged.
    ByteVector withObjectsSwapped(std::size_t a, std::size_t b) const;

private:
    struct Object {
        std::uint32_t type;
        ByteVector data;
    };
    struct Footer {
        std::u16string user;
        std::u16string description;
        std::uint32_t version;
    };

    ByteVector assemble(const std::vector<Object>& objects) const;

    std::uint32_t m_version;
    std::int64_t m_created;
    std::vector<Object> m_objects;
    std::vector<Footer> m_footer;  // empty or one
};

/// The first `n` bytes.
ByteVector truncated(const ByteVector& bytes, std::size_t n);
/// A copy with the 32-bit little-endian word at `offset` replaced.
ByteVector patchedU32(ByteVector bytes, std::size_t offset, std::uint32_t value);

/// A default tune under another name and rate, for files of several tunes.
TuneSpec tuneNamed(const std::u16string& name, float specPerSec = 10.0f);
/// `count` spectra numbered from 0, tune 0, each of `bins` points, run times 100 apart (500 ms).
std::vector<SpectrumSpec> spectra(std::uint32_t count, std::uint32_t bins = 8);
/// The file most tests start from (about 1.2 KB): one method with one tune and one period, two
/// spectra of 8 points (numbers 0 and 1) and the footer.
TofBytes smallRun();

}  // namespace calvault_testing
