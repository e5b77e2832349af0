#include "app/DataSetProbe.h"

#include "platform/Ui.h"
#include "readers/IdentifyMassSpecFile.h"

namespace kestrum {

namespace {

// `unexplained`: why the file was refused when nothing said so.
std::optional<DataSetInfo> probe(const std::string& path, std::string& unexplained) {
    // A reader is made only to be asked; it closes its file when this returns.
    IdentifyMassSpecFile factory;
    // As the open resolves it: another file of a MassLynx run previews its run.
    if (factory.Identify(resolveDataSet(path)) != 0) {
        unexplained = factory.Unsaid(path);
        return std::nullopt;
    }
    std::unique_ptr<MS_FILE> reader = std::move(factory.MassSpecFile);
    if (!reader) return std::nullopt;
    DataSetInfo info;
    info.path = path;
    info.scans = reader->ScanCount();
    // The reader's texts are UTF-8 already.
    info.runFileName = reader->RunFileName.str();
    reader->ListHeader(info.header);
    return info;
}

}  // namespace

std::optional<DataSetInfo> identifyFile(const std::string& path, std::vector<std::string>* messages) {
    std::string unexplained;
    if (!messages) return probe(path, unexplained);
    std::optional<DataSetInfo> info;
    {
        const platform::ScopedHeldMessages held;
        info = probe(path, unexplained);
        for (const auto& m : held.messages()) messages->push_back(m.text);
    }
    if (!info && messages->empty() && !unexplained.empty()) messages->push_back(unexplained);
    return info;
}

}  // namespace kestrum
