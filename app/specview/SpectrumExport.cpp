#include "app/specview/SpectrumExport.h"

#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "app/lists/ListingText.h"
#include "platform/DisplayText.h"
#include "platform/FalseAlarm.h"
#include "platform/FileReplace.h"
#include "platform/MappedFile.h"
#include "platform/Paths.h"
#include "platform/SaveFile.h"
#include "platform/Text.h"
#include "platform/Ui.h"

namespace specview {

namespace {

constexpr const char* kEol = "\r\n";

// "Scan No.  " and the data file's current scan, or the entry's number as the hit window's title
// and its listing name it.
std::string scanText(const ListedSpectrum& s) {
    const long long n = s.isDataSpectrum() ? s.dataFile->CurrentScan : static_cast<long long>(s.entry->entryNumber);
    return "Scan No.  " + std::to_string(n);
}

// The forms written from the spectrum itself have their own words for a file that cannot be made.
constexpr platform::SaveTexts kExportTexts{"Couldn't open selected file for output", "File error"};

// The spectrum as `write` puts it, after what `path` holds when `appended`: the file is replaced
// only once whole, so a full disk leaves it as it was, and what failed is said.
bool writeTo(const std::string& path, bool appended, void (*write)(std::ostream&, const ListedSpectrum&),
             const ListedSpectrum& spectrum) {
    std::ostringstream text;
    write(text, spectrum);
    return platform::saveFile(
        path,
        [&](platform::FileReplacement& out) {
            if (appended) {
                std::string why;
                if (const auto old = platform::MappedFile::open(platform::toNativePath(path), &why))
                    out.write({reinterpret_cast<const char*>(old->bytes().data()), old->size()});
                else if (std::filesystem::exists(platform::toNativePath(path)))
                    throw std::runtime_error("cannot read " + path + ": " + why);
            }
            out.write(text.view());
        },
        kExportTexts);
}

}  // namespace

ExportForm exportFormFor(std::string_view path) {
    if (platform::hasExtension(path, "msp")) return ExportForm::Msp;
    if (platform::hasExtension(path, "dx") || platform::hasExtension(path, "jdx")) return ExportForm::Jcamp;
    if (platform::hasExtension(path, "csv")) return ExportForm::Csv;
    return ExportForm::Text;
}

std::string exportNumber(double value) { return platform::doubleShortest(value); }

double exportTotal(const ListedSpectrum& s) {
    if (s.totalIntensity) return *s.totalIntensity;
    double sum = 0;
    for (const MS_PEAK& p : s.peaks) sum += p.Abundance;
    return sum;
}

std::string exportMass(float mz) { return platform::floatShortest(mz); }

const char* jcampYUnits(const ListedSpectrum& s) {
    // A library entry holds abundances relative to its base peak; a data spectrum holds what the
    // instrument counted, unscaled.
    return s.isDataSpectrum() ? "COUNTS" : "RELATIVE ABUNDANCE";
}

// The exports are written in UTF-8, as the run's and the entry's texts are held (the reader and
// the library converted them as they read them).
void writeMsp(std::ostream& out, const ListedSpectrum& s) {
    const std::string source = s.isDataSpectrum() ? dataFilePath(*s.dataFile) : std::string(s.entry->name.view());
    const std::string_view comment = s.isDataSpectrum() ? s.dataFile->RunTitle.view() : s.entry->libraryName.view();
    out << "NAME:" << scanText(s) << "  " << source << kEol;
    out << "COMMENT: " << comment << kEol;
    out << "FORMULA: " << kEol << "MWT: " << kEol << "CAS: " << kEol;
    out << "Num Peaks: " << s.peaks.size() << kEol;
    for (const MS_PEAK& p : s.peaks) out << exportMass(p.Mass) << "   " << exportNumber(p.Abundance) << ";" << kEol;
}

std::string jcampTitle(const ListedSpectrum& s) {
    if (!s.isDataSpectrum()) return s.entry->name.str();
    const MS_FILE& r = *s.dataFile;
    // A file name as the file system gives it; the title as the reader converted it.
    const std::string title = r.RunTitle.empty() ? platform::displayName(r.DisplayName()) : r.RunTitle.str();
    return title + "  " + scanText(s);
}

void writeJcamp(std::ostream& out, const ListedSpectrum& s) {
    out << "##TITLE=" << jcampTitle(s) << kEol;
    out << "##JCAMP-DX= 5.00  $$ kestrum32" << kEol;
    out << "##DATA TYPE= MASS SPECTRUM " << kEol;
    out << "##DATA CLASS= PEAKTABLE" << kEol;
    out << "##ORIGIN= Brevander" << kEol;
    out << "##OWNER=" << kEol;
    out << "##SPECTROMETER/DATA SYSTEM=" << kEol;
    out << "##INSTRUMENTAL PARAMETERS=" << kEol;
    out << "##.SPECTROMETER TYPE=" << kEol;
    out << "##.INLET= GC" << kEol;
    out << "##.IONIZATION MODE= EI+" << kEol;
    out << "##.BASE PEAK=" << exportNumber(s.maxAbundance) << kEol;
    // Written, or the spectrum reopened from this file would show a total of 0.
    out << "##.RIC=" << exportNumber(exportTotal(s)) << kEol;
    out << "##XUNITS= M/Z" << kEol;
    out << "##YUNITS= " << jcampYUnits(s) << kEol;
    out << "##NPOINTS= " << s.peaks.size() << kEol;
    out << "##PEAK TABLE= (XY..XY)" << kEol;
    for (const MS_PEAK& p : s.peaks) out << exportMass(p.Mass) << "," << exportNumber(p.Abundance) << kEol;
    out << "##END=" << kEol;
}

bool WriteMspFile(const std::string& path, const ListedSpectrum& spectrum) {
    return writeTo(path, false, writeMsp, spectrum);
}

bool WriteJcampFile(const std::string& path, const ListedSpectrum& spectrum) {
    return writeTo(path, true, writeJcamp, spectrum);
}

std::string proposedSpectrumFileName(const ListedSpectrum& spectrum) {
    if (!spectrum.isDataSpectrum()) return platform::proposedFileName(spectrum.entry->name.str(), "txt");
    const MS_FILE& r = *spectrum.dataFile;
    std::string name = platform::runStem(r.RunFileName.str());
    // An average names its range in the listing's title ("...    Averaged Scan : 10 to 14").
    constexpr std::string_view kAveraged = "Averaged Scan : ";
    const std::size_t at = spectrum.titleText.find(kAveraged);
    if (r.LastScan != 0 && at != std::string::npos) {
        // The range alone: what the title says after it (the scans it left out) is no part of the name.
        std::string range = spectrum.titleText.substr(at + kAveraged.size());
        range = range.substr(0, range.find("  "));
        KESTRUM_GCC_FALSE_ALARM_BEGIN("-Wrestrict")
        if (const std::size_t to = range.find(" to "); to != std::string::npos) range.replace(to, 4, "-");
        KESTRUM_GCC_FALSE_ALARM_END
        name += " scans " + range;
    } else {
        name += " scan " + std::to_string(r.CurrentScan);
    }
    return platform::proposedFileName(name, "txt");
}

std::string existingSpectrumFileQuestion(const std::string& path) {
    // A JCAMP-DX file takes the spectrum after those it holds (WriteJcampFile); the other forms replace it.
    if (exportFormFor(path) != ExportForm::Jcamp) return platform::replaceQuestion(path);
    return platform::lastComponent(path) +
           " already exists. Do you want to add this spectrum to it? The spectra it holds stay, the new one "
           "follows them.";
}

std::optional<std::string> saveSpectrumAs(const ListedSpectrum& spectrum, std::span<const std::string> infoLines,
                                          const kestrum::ListModel& shownRows) {
    platform::FileChoice choice;
    choice.save = true;
    choice.initialName = proposedSpectrumFileName(spectrum);
    choice.defaultExt = "txt";
    choice.filter = "Text files (*.txt)|*.txt|NIST msp files|*.msp|JcampDX dx files|*.dx;*.jdx|Excel csv files|*.csv|"
                    "All Files (*.*)|*.*";
    choice.existingFileQuestion = existingSpectrumFileQuestion;
    const auto chosen = platform::ui().chooseFile(choice);
    if (!chosen) return std::nullopt;
    const std::string path = kestrum::withDefaultExtension(*chosen, "txt");
    bool written = false;
    switch (exportFormFor(path)) {
    case ExportForm::Msp: written = WriteMspFile(path, spectrum); break;
    case ExportForm::Jcamp: written = WriteJcampFile(path, spectrum); break;
    case ExportForm::Csv: written = kestrum::writeListFile(path, infoLines, shownRows, ","); break;
    case ExportForm::Text: written = kestrum::writeListFile(path, infoLines, shownRows, "\t"); break;
    }
    return written ? std::optional<std::string>(path) : std::nullopt;
}

}  // namespace specview
