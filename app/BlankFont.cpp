#include "app/BlankFont.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace kestrum {

namespace {

bool g_usingBlankFont = false;
std::string g_fontsNotice;

// A font table, written big-endian as every sfnt table is.
struct Table {
    std::vector<std::uint8_t> bytes;
    void u16(unsigned v) {
        bytes.push_back(static_cast<std::uint8_t>(v >> 8));
        bytes.push_back(static_cast<std::uint8_t>(v));
    }
    void i16(int v) { u16(static_cast<std::uint16_t>(v)); }
    void u32(std::uint32_t v) {
        u16(v >> 16);
        u16(v & 0xFFFFu);
    }
    void zeros(std::size_t n) { bytes.insert(bytes.end(), n, 0); }
};

// The sum of a table's 32-bit words, its last one padded with zeros.
std::uint32_t checksum(const std::vector<std::uint8_t>& bytes, std::size_t from = 0, std::size_t length = SIZE_MAX) {
    const std::size_t end = length == SIZE_MAX ? bytes.size() : from + length;
    std::uint32_t sum = 0;
    for (std::size_t i = from; i < end; i += 4) {
        std::uint32_t word = 0;
        for (std::size_t k = 0; k < 4; ++k) word = (word << 8) | (i + k < end ? bytes[i + k] : 0u);
        sum += word;
    }
    return sum;
}

}  // namespace

std::vector<std::uint8_t> blankFontFile() {
    // Two glyphs, both empty: .notdef and the space. Font units of 1/1000 em; the boxes the toolkit
    // draws for missing characters take their size from these metrics.
    constexpr unsigned kGlyphs = 2, kEm = 1000, kAdvance = 600;
    constexpr int kAscent = 800, kDescent = -200;
    std::map<std::string, Table> tables;  // in the order of their tags, as the directory lists them

    Table& head = tables["head"];
    head.u32(0x00010000);  // version
    head.u32(0x00010000);  // font revision
    head.u32(0);           // checksum adjustment, set once the file is whole
    head.u32(0x5F0F3CF5);  // magic number
    head.u16(0x000B);      // baseline at y = 0, left side bearing at x = 0, whole pixels per em
    head.u16(kEm);
    head.zeros(16);        // created, modified
    head.i16(0);
    head.i16(kDescent);
    head.i16(kAdvance);
    head.i16(kAscent);     // the glyphs' bounding box
    head.u16(0);           // mac style
    head.u16(8);           // smallest readable size in pixels
    head.i16(2);           // font direction hint
    head.i16(0);           // short offsets in loca
    head.i16(0);           // glyph data format

    Table& hhea = tables["hhea"];
    hhea.u32(0x00010000);
    hhea.i16(kAscent);
    hhea.i16(kDescent);
    hhea.i16(0);           // line gap
    hhea.u16(kAdvance);    // largest advance
    hhea.zeros(6);         // least left and right side bearings, largest extent
    hhea.i16(1);           // caret upright
    hhea.i16(0);
    hhea.i16(0);
    hhea.zeros(8);         // reserved
    hhea.i16(0);           // metric data format
    hhea.u16(kGlyphs);     // horizontal metrics in hmtx

    Table& maxp = tables["maxp"];
    maxp.u32(0x00010000);
    maxp.u16(kGlyphs);
    maxp.zeros(8);         // points and contours, simple and composite
    maxp.u16(2);           // zones
    maxp.zeros(16);        // twilight points, storage, definitions, stack, instructions, components

    Table& hmtx = tables["hmtx"];
    for (unsigned g = 0; g < kGlyphs; ++g) {
        hmtx.u16(kAdvance);
        hmtx.i16(0);
    }
    // Every glyph is empty: its offsets all 0, the glyph data none.
    tables["loca"].zeros(2 * (kGlyphs + 1));
    tables["glyf"];

    // Unicode (Windows platform, format 4): the space is glyph 1; 0xFFFF ends the segments.
    Table& cmap = tables["cmap"];
    cmap.u16(0);
    cmap.u16(1);
    cmap.u16(3);
    cmap.u16(1);
    cmap.u32(12);
    const unsigned segments = 2;
    cmap.u16(4);
    cmap.u16(16 + 8 * segments);  // length
    cmap.u16(0);                  // language
    cmap.u16(2 * segments);
    cmap.u16(4);                  // search range: 2 x the largest power of 2 within the segments
    cmap.u16(1);                  // its log 2
    cmap.u16(0);                  // range shift
    cmap.u16(0x20);
    cmap.u16(0xFFFF);             // ends
    cmap.u16(0);                  // pad
    cmap.u16(0x20);
    cmap.u16(0xFFFF);             // starts
    cmap.i16(1 - 0x20);
    cmap.i16(1);                  // deltas: the space to glyph 1, the end to none
    cmap.u16(0);
    cmap.u16(0);                  // no range offsets

    // The names fontconfig lists the face by, in UTF-16BE for the Windows platform.
    const std::pair<unsigned, std::string_view> names[] = {
        {1, kBlankFontFamily}, {2, "Regular"}, {4, kBlankFontFamily}, {6, "KestrumBlank"}};
    Table& name = tables["name"];
    name.u16(0);
    name.u16(static_cast<unsigned>(std::size(names)));
    name.u16(static_cast<unsigned>(6 + 12 * std::size(names)));
    Table strings;
    for (const auto& [id, text] : names) {
        name.u16(3);
        name.u16(1);
        name.u16(0x409);
        name.u16(id);
        name.u16(static_cast<unsigned>(2 * text.size()));
        name.u16(static_cast<unsigned>(strings.bytes.size()));
        for (const char c : text) strings.u16(static_cast<unsigned char>(c));
    }
    name.bytes.insert(name.bytes.end(), strings.bytes.begin(), strings.bytes.end());

    Table& post = tables["post"];
    post.u32(0x00030000);  // no glyph names
    post.u32(0);           // italic angle
    post.i16(-100);
    post.i16(50);          // underline position and thickness
    post.zeros(20);        // proportional; memory hints

    // The table directory, then the tables, each at a multiple of 4 bytes.
    Table file;
    const unsigned count = static_cast<unsigned>(tables.size());  // 9
    file.u32(0x00010000);
    file.u16(count);
    file.u16(128);         // 16 x the largest power of 2 within the count
    file.u16(3);           // its log 2
    file.u16(16 * count - 128);
    std::size_t offset = 12 + 16 * count, headAt = 0;
    for (const auto& [tag, table] : tables) {
        for (const char c : tag) file.bytes.push_back(static_cast<std::uint8_t>(c));
        file.u32(checksum(table.bytes));
        file.u32(static_cast<std::uint32_t>(offset));
        file.u32(static_cast<std::uint32_t>(table.bytes.size()));
        if (tag == "head") headAt = offset;
        offset += (table.bytes.size() + 3) / 4 * 4;
    }
    for (const auto& [tag, table] : tables) {
        file.bytes.insert(file.bytes.end(), table.bytes.begin(), table.bytes.end());
        file.zeros((4 - table.bytes.size() % 4) % 4);
    }
    const std::uint32_t adjustment = 0xB1B0AFBAu - checksum(file.bytes);
    for (int k = 0; k < 4; ++k) file.bytes[headAt + 8 + k] = static_cast<std::uint8_t>(adjustment >> (24 - 8 * k));
    return file.bytes;
}

bool useBlankFontWhereNoneIs() {
    if (g_usingBlankFont) return true;
    if (!FcInit()) return false;
    FcPattern* any = FcPatternCreate();
    FcObjectSet* family = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* fonts = any && family ? FcFontList(nullptr, any, family) : nullptr;
    const bool none = fonts && fonts->nfont == 0;
    if (fonts) FcFontSetDestroy(fonts);
    if (family) FcObjectSetDestroy(family);
    if (any) FcPatternDestroy(any);
    if (!none) return false;
    // In memory, named through the process's own descriptor: FreeType opens the face by that name
    // whenever it loads it, so the descriptor stays open for the program's life.
    const std::vector<std::uint8_t> font = blankFontFile();
    const int fd = ::memfd_create("kestrum-blank-font", MFD_CLOEXEC);
    if (fd < 0) return false;
    std::size_t written = 0;
    while (written < font.size()) {
        const ssize_t n = ::write(fd, font.data() + written, font.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (written != font.size() ||
        !FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(path.c_str()))) {
        ::close(fd);
        return false;
    }
    g_usingBlankFont = true;
    return true;
}

bool usingBlankFont() { return g_usingBlankFont; }

namespace {

// The families the toolkit falls back on and the faces the program's settings name by default.
constexpr const char* kUsedFamilies[] = {"sans-serif", "serif",       "monospace",     "Times New Roman",
                                         "Arial",      "Courier New", "MS Sans Serif", "System"};

// Whether FreeType reads the face: its tables, and the outline of a letter where it has outlines. A
// file cut short keeps its name and often its first tables, which fontconfig's cache still holds.
bool readable(FT_Library library, const std::string& file, int index) {
    FT_Face face = nullptr;
    if (FT_New_Face(library, file.c_str(), index, &face) != 0) return false;
    bool ok = true;
    if (FT_IS_SCALABLE(face)) ok = FT_Load_Glyph(face, FT_Get_Char_Index(face, 'A'), FT_LOAD_NO_SCALE) == 0;
    FT_Done_Face(face);
    return ok;
}

// The file and face index `config` takes for `family` in `weight` and `slant`; nullopt when none.
std::optional<std::pair<std::string, int>> matched(FcConfig* config, const char* family, int weight, int slant) {
    FcPattern* wanted = FcPatternCreate();
    if (!wanted) return std::nullopt;
    FcPatternAddString(wanted, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddInteger(wanted, FC_WEIGHT, weight);
    FcPatternAddInteger(wanted, FC_SLANT, slant);
    FcConfigSubstitute(config, wanted, FcMatchPattern);
    FcDefaultSubstitute(wanted);
    FcResult result = FcResultNoMatch;
    FcPattern* font = FcFontMatch(config, wanted, &result);
    FcPatternDestroy(wanted);
    if (!font) return std::nullopt;
    FcChar8* file = nullptr;
    int index = 0;
    std::optional<std::pair<std::string, int>> out;
    if (FcPatternGetString(font, FC_FILE, 0, &file) == FcResultMatch && file) {
        FcPatternGetInteger(font, FC_INDEX, 0, &index);
        out.emplace(reinterpret_cast<const char*>(file), index);
    }
    FcPatternDestroy(font);
    return out;
}

bool listsAnyFont(FcConfig* config) {
    FcPattern* any = FcPatternCreate();
    FcObjectSet* family = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* fonts = any && family ? FcFontList(config, any, family) : nullptr;
    const bool some = fonts && fonts->nfont > 0;
    if (fonts) FcFontSetDestroy(fonts);
    if (family) FcObjectSetDestroy(family);
    if (any) FcPatternDestroy(any);
    return some;
}

std::string xmlEscaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else out += c;
    }
    return out;
}

}  // namespace

std::vector<std::string> unreadableFontFiles(FcConfig* config) {
    if (!config) config = FcConfigGetCurrent();
    if (!config) return {};
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return {};
    std::set<std::pair<std::string, int>> faces;
    for (const char* family : kUsedFamilies)
        for (const auto& [weight, slant] : {std::pair{FC_WEIGHT_REGULAR, FC_SLANT_ROMAN},
                                            std::pair{FC_WEIGHT_BOLD, FC_SLANT_ROMAN},
                                            std::pair{FC_WEIGHT_REGULAR, FC_SLANT_ITALIC}})
            if (auto face = matched(config, family, weight, slant)) faces.insert(std::move(*face));
    std::vector<std::string> unreadable;
    for (const auto& [file, index] : faces)
        if (!readable(library, file, index) && std::find(unreadable.begin(), unreadable.end(), file) == unreadable.end())
            unreadable.push_back(file);
    FT_Done_FreeType(library);
    return unreadable;
}

FcConfig* configLeavingOut(const std::vector<std::string>& files) {
    FcConfig* config = FcInitLoadConfig();
    if (!config) return nullptr;
    // Fontconfig's own way to keep files out, from its cache too. Its globs have no escape: a '*'
    // or '?' in a name stands for itself as well.
    std::string rules = "<?xml version=\"1.0\"?><fontconfig><selectfont><rejectfont>";
    for (const std::string& file : files) rules += "<glob>" + xmlEscaped(file) + "</glob>";
    rules += "</rejectfont></selectfont></fontconfig>";
    if (!FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(rules.c_str()), FcTrue) ||
        !FcConfigBuildFonts(config)) {
        FcConfigDestroy(config);
        return nullptr;
    }
    return config;
}

std::string unreadableFontsText(const std::vector<std::string>& files, bool noneLeft) {
    std::string named;
    const std::size_t shown = std::min<std::size_t>(files.size(), 5);
    for (std::size_t i = 0; i < shown; ++i) named += (i > 0 ? ", " : "") + files[i];
    if (files.size() > shown) named += " and " + std::to_string(files.size() - shown) + " more";
    const bool one = files.size() == 1;
    std::string text = std::string(one ? "The font file " : "The font files ") + named +
                       " that fontconfig lists cannot be read (cut short or damaged): ";
    text += noneLeft ? "no font is left to draw with, and every text of the program shows as empty boxes."
                     : std::string(one ? "it is" : "they are") + " left out, and texts show in the fonts left.";
    text += std::string(" Install ") + (one ? "it" : "them") +
            " again (on Debian: apt-get install --reinstall with the package dpkg -S names) and start the program "
            "again.";
    return text;
}

std::string useDrawableFonts() {
    g_fontsNotice.clear();
    std::vector<std::string> leftOut;
    if (FcInit()) {
        // A file left out may have stood for another: the faces that stand in are read in turn.
        for (int round = 0; round < 16; ++round) {
            std::vector<std::string> found;
            for (std::string& file : unreadableFontFiles(nullptr))
                if (std::find(leftOut.begin(), leftOut.end(), file) == leftOut.end()) found.push_back(std::move(file));
            if (found.empty()) break;
            std::vector<std::string> leaving = leftOut;
            leaving.insert(leaving.end(), found.begin(), found.end());
            FcConfig* config = configLeavingOut(leaving);
            if (!config) break;  // they stay: nothing is said left out that is not
            FcConfigSetCurrent(config);  // takes its own reference
            FcConfigDestroy(config);
            leftOut = std::move(leaving);
        }
    }
    const bool listedNone = !listsAnyFont(nullptr);
    const bool blank = useBlankFontWhereNoneIs();
    if (!leftOut.empty())
        g_fontsNotice = unreadableFontsText(leftOut, listedNone);
    else if (blank)
        g_fontsNotice = std::string(kNoFontText);
    return g_fontsNotice;
}

const std::string& fontsNotice() { return g_fontsNotice; }

}  // namespace kestrum
