#include "app/DataSetProbe.h"

#include "platform/Text.h"
#include "platform/Ui.h"

#ifdef KESTRUM_HAVE_READERS
#include "readers/IdentifyMassSpecFile.h"
#endif

namespace kestrum {

namespace {

// Header texts come from the files as they are: UTF-8 stays, anything else is read as Windows-1252.
bool isUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 0x2) return false;
        i += n;
    }
    return true;
}

std::string display(std::string_view s) { return isUtf8(s) ? std::string(s) : platform::cp1252ToUtf8(s); }

std::optional<DataSetInfo> identifyWithReaders(const std::string& path, bool resolveDataSet) {
#ifdef KESTRUM_HAVE_READERS
    // A reader is made only to be asked; it closes its file when this returns.
    IdentifyMassSpecFile factory;
    DataSetInfo info;
    if (resolveDataSet) {
        info.path = factory.IdentifyDataSet(path);
        if (info.path.empty()) return std::nullopt;
    } else {
        if (factory.Identify(path) != 0) return std::nullopt;
        info.path = path;
    }
    std::unique_ptr<MS_FILE> reader = std::move(factory.MassSpecFile);
    if (!reader) return std::nullopt;
    info.scans = reader->ScanCount();
    info.runFileName = display(reader->RunFileName.view());
    std::vector<std::string> lines;
    reader->ListHeader(lines);
    for (const auto& line : lines) info.header.push_back(display(line));
    return info;
#else
    platform::ui().messageBox("Can't open " + path + ": this build holds no data-file readers.", "File error",
                              platform::MsgIcon::Question);
    return std::nullopt;
#endif
}

DataSetIdentifier& identifier() {
    static DataSetIdentifier current = identifyWithReaders;
    return current;
}

}  // namespace

std::optional<DataSetInfo> identifyFile(const std::string& path) { return identifier()(path, false); }

std::optional<DataSetInfo> identifyDataSet(const std::string& path) { return identifier()(path, true); }

DataSetIdentifier setDataSetIdentifier(DataSetIdentifier next) {
    DataSetIdentifier previous = std::move(identifier());
    identifier() = next ? std::move(next) : DataSetIdentifier(identifyWithReaders);
    return previous;
}

}  // namespace kestrum
