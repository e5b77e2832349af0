#pragma once
// A fontconfig of a test's own whose font file, a copy of a system font, was cut short in place
// after fontconfig's cache was made with it whole: the cache still lists the file, as after a broken
// package update or a full disk, and FreeType cannot read it.
#include <fontconfig/fontconfig.h>
// Needs fontconfig.h first.
#include <fontconfig/fcfreetype.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/testing/TestSupport.h"

namespace kestrum_test {

/// A TrueType file under /usr/share/fonts that fontconfig reads as a font, with its family; nullopt
/// when there is none.
inline std::optional<std::pair<std::string, std::string>> systemTrueTypeFont() {
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it("/usr/share/fonts", ec), end; !ec && it != end;
         it.increment(ec)) {
        if (!it->is_regular_file(ec) || it->path().extension() != ".ttf") continue;
        const std::string path = it->path().string();
        int faces = 0;
        FcPattern* face = FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(path.c_str()), 0, nullptr, &faces);
        if (!face) continue;
        FcChar8* family = nullptr;
        std::optional<std::pair<std::string, std::string>> found;
        if (FcPatternGetString(face, FC_FAMILY, 0, &family) == FcResultMatch && family)
            found.emplace(path, reinterpret_cast<const char*>(family));
        FcPatternDestroy(face);
        if (found) return found;
    }
    return std::nullopt;
}

struct CutFontConfig {
    std::string conf;    ///< the configuration file, for FONTCONFIG_FILE
    std::string cut;     ///< the font file cut short
    std::string family;  ///< its family, which the configuration prefers for the default families
};

/// In `dir`: fonts/ holding a copy of a system font and the files of `beside` (name, bytes), cache/
/// holding fontconfig's cache of them made while all were whole, and fonts.conf naming both; then
/// the copy is cut in place to its first 200 bytes, within the table directory, so that FreeType
/// cannot open it (a file cut later, within its glyphs, still opens and draws what it kept).
/// nullopt without a system font.
inline std::optional<CutFontConfig> cutFontConfig(const TempDir& dir,
                                                  const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& beside = {}) {
    const auto system = systemTrueTypeFont();
    if (!system) return std::nullopt;
    CutFontConfig out;
    out.family = system->second;
    out.cut = dir.file("fonts/" + std::filesystem::path(system->first).filename().string());
    std::filesystem::create_directories(dir.file("fonts"));
    std::filesystem::copy_file(system->first, out.cut);
    for (const auto& [name, bytes] : beside) dir.write("fonts/" + name, bytes);
    const std::string families[] = {"sans-serif", "serif", "monospace"};
    std::string aliases;
    for (const std::string& f : families)
        aliases += "<alias><family>" + f + "</family><prefer><family>" + out.family + "</family></prefer></alias>";
    out.conf = dir.write("fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig><dir>" + dir.file("fonts") +
                                           "</dir><cachedir>" + dir.file("cache") + "</cachedir>" + aliases +
                                           "</fontconfig>\n");
    // The cache is made while the file is whole; the cut keeps the folder's time, so it stays valid.
    if (FcConfig* config = FcConfigCreate()) {
        if (FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(out.conf.c_str()), FcTrue))
            FcConfigBuildFonts(config);
        FcConfigDestroy(config);
    }
    std::filesystem::resize_file(out.cut, 200);
    return out;
}

/// The font files `config` lists.
inline std::vector<std::string> listedFontFiles(FcConfig* config) {
    std::vector<std::string> files;
    FcPattern* any = FcPatternCreate();
    FcObjectSet* file = FcObjectSetBuild(FC_FILE, nullptr);
    if (FcFontSet* fonts = FcFontList(config, any, file)) {
        for (int i = 0; i < fonts->nfont; ++i) {
            FcChar8* name = nullptr;
            if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &name) == FcResultMatch && name)
                files.emplace_back(reinterpret_cast<const char*>(name));
        }
        FcFontSetDestroy(fonts);
    }
    FcObjectSetDestroy(file);
    FcPatternDestroy(any);
    return files;
}

}  // namespace kestrum_test
