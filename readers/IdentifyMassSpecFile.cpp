#include "readers/IdentifyMassSpecFile.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

#include "platform/Paths.h"
#include "platform/Profile.h"
#include "platform/Text.h"
#include "platform/TextLines.h"
#include "platform/Ui.h"
#include "readers/CannotOpen.h"

namespace {

enum class Outcome {
    Create,    // the reader exists: construct it
    NotYet,    // the format is known but its reader is not built: refused with a message
    Refuse,    // no reader for this word and name: result 1 without a message
    Unknown,   // "Unknown file format : " unless Warnings
};

struct DetectionRow {
    int word;              // first two bytes as byte0 * 256 + byte1, or kAnyOtherWord
    const char* name;      // the file name (lower case) must contain this; "" matches any
    const char* reader;    // class name of the reader
    const char* format;    // the format as users know it, for messages
    Outcome outcome;
    ReaderCreator create;
};

constexpr int kAnyOtherWord = -1;

}  // namespace

// READER(CLASS) names the creation function defined in the reader's own source (its declaration
// sits inside the lambda, so a new reader needs no include here; the table stays outside the
// unnamed namespace so that declaration names the reader's global function).
#define READER(CLASS)                                                                      \
    Outcome::Create, [](const std::string& path) -> std::unique_ptr<MS_FILE> {             \
        std::unique_ptr<MS_FILE> CreateReader_##CLASS(const std::string&);                 \
        return CreateReader_##CLASS(path);                                                 \
    }
#define NO_READER Outcome::NotYet, nullptr
#define REFUSE Outcome::Refuse, nullptr
#define UNKNOWN Outcome::Unknown, nullptr

// The detection table, tried in this order. Rows naming the file's first word are tried first;
// only when no row names it do the kAnyOtherWord rows apply. Within them the first row whose name
// test passes decides. Name tests look at the file name, never at the folders above it.
// Readers that need a message of their own after a failed construction ("Finnigan error",
// "netcdf error") show it from their CreateReader_ function; a reader that fails silently gets
// the factory's "could not be opened as" message.
static const DetectionRow kDetectionTable[] = {
    {0x0132, "", "HPMSD", "ChemStation MSD", READER(HPMSD)},
    {0x0002, "", "KRATOS_DS90", "Kratos DS90", READER(KRATOS_DS90)},
    {0x0001, "", "KRATOS_DS90", "Kratos DS90", READER(KRATOS_DS90)},
    {0x3032, "", "VGLabBase", "VG Lab-Base", READER(VGLabBase)},
    {0x2424, "", "WatersMasslynx", "MassLynx", READER(WatersMasslynx)},
    {0x0000, ".run", "KRATOS_MACH3", "Kratos Mach3", READER(KRATOS_MACH3)},
    {0x0000, ".lrp", "SHRADER", "Shrader", READER(SHRADER)},
    {0x0000, ".ms", "SATURN", "Saturn", READER(SATURN)},
    {0x0000, "", nullptr, nullptr, REFUSE},
    {0x2323, "acqu", "BrukerXmass", "Bruker XMASS", READER(BrukerXmass)},
    {0x2323, "", "JCAMP_DX", "JCAMP-DX", READER(JCAMP_DX)},
    {0x4344, "", "NETCDF", "ANDI netCDF", READER(NETCDF)},
    {0x0100, ".dat", "FINNIGAN_ITDS", "Finnigan ITDS", READER(FINNIGAN_ITDS)},
    {0x0100, ".lrp", "SHRADER2", "Shrader (Joel)", READER(SHRADER2)},
    {0x0100, "", nullptr, nullptr, REFUSE},
    {0x0408, "", "FINNIGAN_ICIS", "Finnigan ICIS", READER(FINNIGAN_ICIS)},
    {0x4F42, "", "SHIMADZU", "Shimadzu", READER(SHIMADZU)},
    {0x01A1, "", "FINNIGAN", "Finnigan", READER(FINNIGAN)},
    {0x1C00, "", "SATURN_SMS", "Saturn SMS", READER(SATURN_SMS)},
    {0x3C3F, "", "msXML", "mzXML", READER(msXML)},
    {0x0500, "", "ZM_TOF", "TOF", READER(ZM_TOF)},
    {0x0B00, "", "ZM_KVX", "kVX", READER(ZM_KVX)},
    {0x224E, "", "CSV", "FTIR CSV", READER(CSV)},
    {kAnyOtherWord, ".t2d", "ABIVoyager", "ABI Voyager", READER(ABIVoyager)},
    {kAnyOtherWord, ".hdr", "Opus", "VG Opus", READER(Opus)},
    {kAnyOtherWord, "", nullptr, nullptr, UNKNOWN},
};

#undef READER
#undef NO_READER
#undef REFUSE
#undef UNKNOWN

namespace {

const DetectionRow& chooseRow(int word, std::string_view lowerName) {
    bool wordNamed = false;
    for (const auto& row : kDetectionTable) wordNamed = wordNamed || row.word == word;
    const int key = wordNamed ? word : kAnyOtherWord;
    for (const auto& row : kDetectionTable) {
        if (row.word != key) continue;
        if (lowerName.find(row.name) != std::string_view::npos) return row;
    }
    return kDetectionTable[std::size(kDetectionTable) - 1];   // not reached: every word ends in a catch-all row
}

constexpr int kNoFile = -1;      // the path is no readable file (folders included)
constexpr int kEmptyFile = -2;   // a file of no bytes
constexpr int kOneByte = -3;     // a file of one byte: no first word

int firstWord(const std::string& path) {
    if (!platform::isRegularFile(path)) return kNoFile;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return kNoFile;
    unsigned char b[2] = {0, 0};
    const std::size_t got = std::fread(b, 1, 2, f);
    std::fclose(f);
    if (got < 2) return got == 0 ? kEmptyFile : kOneByte;
    return b[0] * 256 + b[1];
}

// How far into a file the first mark of a text format is looked for.
constexpr std::size_t kTextLeadBytes = 64 * 1024;
constexpr int kNoTextWord = -1;

bool isXmlBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Whether `text` begins with the start tag of the mzXML root ("<mzXML", or with a namespace prefix
// "<mz:mzXML", then a blank, '>' or '/').
bool beginsMzXmlRoot(std::string_view text) {
    std::size_t at = 1;
    if (!text.starts_with('<')) return false;
    const std::size_t colon = text.find_first_of(":> \t\r\n/", 1);
    if (colon != std::string_view::npos && text[colon] == ':') at = colon + 1;
    constexpr std::string_view kRoot = "mzXML";
    if (text.compare(at, kRoot.size(), kRoot) != 0) return false;
    at += kRoot.size();
    return at < text.size() && (isXmlBlank(text[at]) || text[at] == '>' || text[at] == '/');
}

// The first word of a text format whose first mark stands after what other editors and writers
// put before it: a UTF-8 byte order mark, blank lines and blanks, and for XML comments or no
// declaration at all. kNoTextWord when the file's start is no such text. Only the text formats'
// words come from here, so no binary format can be found past bytes that merely look like a mark.
int textFirstWord(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return kNoTextWord;
    std::string lead(kTextLeadBytes, '\0');
    lead.resize(std::fread(lead.data(), 1, lead.size(), f));
    std::fclose(f);
    std::string_view text = std::string_view(lead).substr(platform::firstMark(lead));
    if (text.starts_with("##")) return 0x2323;
    if (text.starts_with("\"N")) return 0x224E;
    // XML: comments may come before the declaration's place, and the declaration may be left out.
    while (text.starts_with("<!--")) {
        const std::size_t end = text.find("-->", 4);
        if (end == std::string_view::npos) return kNoTextWord;
        text.remove_prefix(end + 3);
        while (!text.empty() && isXmlBlank(text.front())) text.remove_prefix(1);
    }
    if (text.starts_with("<?") || beginsMzXmlRoot(text)) return 0x3C3F;
    return kNoTextWord;
}

// Why a file whose first word only some names make readable was refused: the formats of that word
// and the names they need ("a Finnigan ITDS file (.dat) or a Shrader (Joel) file (.lrp)").
std::string refusalReason(const std::string& shown, int word) {
    std::string formats;
    std::vector<const DetectionRow*> rows;
    for (const auto& row : kDetectionTable)
        if (row.word == word && row.reader) rows.push_back(&row);
    for (std::size_t i = 0; i < rows.size(); ++i)
        formats += (i == 0 ? "a " : i + 1 == rows.size() ? " or a " : ", a ") + std::string(rows[i]->format) +
                   " file (" + rows[i]->name + ")";
    return platform::cformat("Cannot open %s: its first bytes (%02X %02X) begin %s, and its name has %s.",
                             shown.c_str(), word >> 8, word & 0xFF, formats.empty() ? "no format" : formats.c_str(),
                             rows.size() == 1 ? "no such extension" : "none of these extensions");
}

// A refusal names the file: when none of a refused reader's messages names it (or its folder, as a
// data set or a companion it lacks is named), the last one gets the path.
void showHeld(std::vector<platform::HeldMessage> said, bool refused, const std::string& passed,
              const std::string& native) {
    if (refused && !said.empty()) {
        std::vector<std::string> names = {passed, native};
        for (const std::string& p : {passed, native})
            if (const std::string folder = platform::parentPath(p); folder.size() > 1) names.push_back(folder);
        const bool named = std::any_of(said.begin(), said.end(), [&](const platform::HeldMessage& m) {
            for (const std::string* t : {&m.text, &m.caption})
                for (const std::string& name : names)
                    if (t->find(name) != std::string::npos) return true;
            return false;
        });
        if (!named) said.back().text += "\n" + passed;
    }
    for (const auto& m : said) platform::ui().messageBox(m.text, m.caption, m.icon);
}

// Puts TheSpectrumMassRange back as it stood when this was made: some readers write it while they
// open (a header's stated range), which is no range of a spectrum the windows show.
class SpectrumMassRangeKept {
public:
    SpectrumMassRangeKept() : m_saved(TheSpectrumMassRange) {}
    ~SpectrumMassRangeKept() { TheSpectrumMassRange = m_saved; }
    SpectrumMassRangeKept(const SpectrumMassRangeKept&) = delete;
    SpectrumMassRangeKept& operator=(const SpectrumMassRangeKept&) = delete;

private:
    SPECTRUM_MASS_RANGE m_saved;
};

long long& identifyCalls() {
    static long long calls = 0;
    return calls;
}

ReaderCreator& tofCreator() {
    static ReaderCreator creator = nullptr;
    return creator;
}

}  // namespace

// The TOF reader lives in the TOF data-file client, which the program installs; without it the
// file is refused with a message that says what is missing.
std::unique_ptr<MS_FILE> CreateReader_ZM_TOF(const std::string& path) {
    if (const ReaderCreator create = tofCreator()) return create(path);
    platform::ui().messageBox("TOF data files cannot be opened: the TOF data-file client is not installed.\n" + path,
                              "File error", platform::MsgIcon::Question);
    return nullptr;
}

ReaderCreator SetTofReaderCreator(ReaderCreator creator) {
    const ReaderCreator previous = tofCreator();
    tofCreator() = creator;
    return previous;
}

IdentifyMassSpecFile::IdentifyMassSpecFile()
    : Warnings(platform::profile().getInt("Chromat Globals", "Warnings", 0)) {}

IdentifyMassSpecFile::~IdentifyMassSpecFile() = default;

int IdentifyMassSpecFile::Identify(std::string_view path) {
    const std::string passed(path);
    std::string native = platform::toNativePath(passed);
    if (!platform::isRegularFile(native)) {
        if (auto found = platform::findCaseInsensitive(passed)) native = *found;
    }
    const int word = firstWord(native);
    Unexplained.clear();
    if (word == kNoFile) return 1;

    ++identifyCalls();
    MassSpecFile.reset();
    ChosenReader.clear();
    m_create = nullptr;
    const std::string lowerName = platform::toLower(platform::lastComponent(native));
    // A file of fewer than two bytes has no first word: it is unknown whatever its name.
    const DetectionRow* chosen = word >= 0 ? &chooseRow(word, lowerName) : &kDetectionTable[std::size(kDetectionTable) - 1];
    // A file the first two bytes leave unknown may be text whose first mark stands further in.
    if (chosen->outcome == Outcome::Unknown && word >= 0)
        if (const int text = textFirstWord(native); text != kNoTextWord) chosen = &chooseRow(text, lowerName);
    const DetectionRow& row = *chosen;
    if (row.reader) ChosenReader = row.reader;

    switch (row.outcome) {
    case Outcome::Refuse:
        Unexplained = refusalReason(passed, word);
        return 1;
    case Outcome::Unknown:
        if (Warnings == 0)
            platform::ui().messageBox(word == kEmptyFile ? "Cannot open " + passed + ": the file is empty"
                                                         : "Unknown file format : " + passed,
                                      "KestrumVS2020", platform::MsgIcon::Question);
        return 1;
    case Outcome::NotYet:
        platform::ui().messageBox(platform::cformat("%s cannot be opened: %s files are not supported by this version.",
                                                    passed.c_str(), row.format),
                                  "File error", platform::MsgIcon::Question);
        return 1;
    case Outcome::Create:
        break;
    }

    std::unique_ptr<MS_FILE> reader;
    std::vector<platform::HeldMessage> said;
    try {
        // Readers write the program-wide mass range as they open (a header's stated range): it is no
        // spectrum shown, and goes before anything is said, while the windows beside draw on it.
        const SpectrumMassRangeKept range;
        // What the reader says while it opens is held back so that a refusal can be made to name its file.
        const platform::ScopedHeldMessages held;
        try {
            reader = row.create(native);
        } catch (...) {
            said = held.messages();
            throw;
        }
        said = held.messages();
    } catch (const std::exception& e) {
        showHeld(said, false, passed, native);
        // A reader should report through its error flag; one that throws still gets a message.
        platform::ui().messageBox(platform::cformat("%s could not be opened as a %s file: %s", passed.c_str(),
                                                    row.format, e.what()),
                                  "File error", platform::MsgIcon::Question);
        return 1;
    }
    showHeld(std::move(said), !reader || reader->ErrorFlag != 0, passed, native);
    if (!reader) return 1;
    if (reader->ErrorFlag != 0) {
        if (reader->ErrorMessage.empty())
            platform::ui().messageBox(
                platform::cformat("%s could not be opened as a %s file.", passed.c_str(), row.format), "File error",
                platform::MsgIcon::Question);
        return 1;
    }
    MassSpecFile = std::move(reader);
    m_create = row.create;
    m_createdFrom = native;
    return 0;
}

std::string IdentifyMassSpecFile::Unsaid(std::string_view path) const {
    const std::string why = CannotOpenMessage(path);
    return why.empty() ? Unexplained : why;
}

std::unique_ptr<MS_FILE> IdentifyMassSpecFile::OpenAnother() const {
    if (!m_create) return nullptr;
    std::unique_ptr<MS_FILE> reader;
    {
        // The file opened once already and said then what its opening had to say: not again. Nor
        // does what it writes of the mass range stay.
        const SpectrumMassRangeKept range;
        const platform::ScopedHeldMessages held;
        reader = m_create(m_createdFrom);
    }
    return reader && reader->ErrorFlag == 0 ? std::move(reader) : nullptr;
}

long long IdentifyMassSpecFile::IdentifyCalls() { return identifyCalls(); }

std::string IdentifyMassSpecFile::IdentifyDataSet(std::string_view path) {
    const std::string file = resolveDataSet(path);
    return Identify(file) == 0 ? file : std::string();
}

bool isLikelyDataFile(std::string_view path) {
    const std::string native = platform::toNativePath(path);
    const int word = firstWord(native);
    if (word < 0) return false;
    // A word is likely when the table names it for a reader (rows that only refuse do not count).
    const auto readable = [](int w) {
        for (const auto& row : kDetectionTable)
            if (row.word == w && (row.outcome == Outcome::Create || row.outcome == Outcome::NotYet)) return true;
        return false;
    };
    if (readable(word)) return true;
    // As Identify: a word no row names may be a text whose first mark stands further in.
    const bool named = std::any_of(std::begin(kDetectionTable), std::end(kDetectionTable),
                                   [&](const DetectionRow& row) { return row.word == word; });
    if (named) return false;
    const int text = textFirstWord(native);
    return text != kNoTextWord && readable(text);
}

std::string resolveDataSet(std::string_view path) {
    std::string native = platform::toNativePath(path);
    // A trailing separator names the same folder.
    while (native.size() > 1 && native.back() == '/') native.pop_back();
    // Another file of a MassLynx run (its "_FUNC001.DAT", as the open dialog lists it) is its run.
    if (const std::string folder = runFolderOfCompanion(native); !folder.empty()) return resolveDataSet(folder);
    if (!platform::isDirectory(native)) return native;
    const std::string name = platform::lastComponent(native);
    const auto firstLikely = [&](std::initializer_list<const char*> names) -> std::string {
        // A case-sensitive file system may hold any spelling of the names.
        for (const char* n : names)
            if (auto file = platform::findInFolder(native, n); file && isLikelyDataFile(*file)) return *file;
        // None begins a known format: the first that is there is still the data set's file, and
        // identifying it says what is wrong with it.
        for (const char* n : names)
            if (auto file = platform::findInFolder(native, n); file && platform::isRegularFile(*file)) return *file;
        return native;
    };
    if (platform::hasExtension(name, "d")) return firstLikely({"data.ms", "msd1.ms"});
    if (platform::hasExtension(name, "raw")) return firstLikely({"_header.txt"});
    return native;
}
