#include "app/DataSetProbe.h"

#include "platform/DisplayText.h"
#include "platform/Ui.h"
#include "readers/IdentifyMassSpecFile.h"

namespace kestrum {

namespace {

// Keeps the messages said while it is installed; progress and file choices go to the seam it
// replaced, which it puts back when it goes.
class CollectedMessages : public platform::UserInteraction {
public:
    explicit CollectedMessages(std::vector<std::string>& out) : m_out(out) {}
    platform::MsgAnswer messageBox(std::string_view text, std::string_view, platform::MsgIcon,
                                   platform::MsgButtons buttons) override {
        m_out.emplace_back(text);
        return platform::defaultAnswer(buttons);
    }
    std::unique_ptr<platform::Progress> beginProgress(std::string_view caption) override {
        return m_previous->beginProgress(caption);
    }
    std::optional<std::string> chooseFile(const platform::FileChoice& choice) override {
        return m_previous->chooseFile(choice);
    }
    std::uint64_t mainWindowId() const override { return m_previous->mainWindowId(); }

    class Scope {
    public:
        explicit Scope(std::vector<std::string>* out) {
            if (!out) return;
            auto collector = std::make_unique<CollectedMessages>(*out);
            m_collector = collector.get();
            m_collector->m_previous = platform::setUi(std::move(collector));
        }
        ~Scope() {
            if (!m_collector || &platform::ui() != m_collector) return;
            // The collector comes back from the seam and goes.
            platform::setUi(std::move(m_collector->m_previous));
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        CollectedMessages* m_collector = nullptr;
    };

private:
    std::vector<std::string>& m_out;
    std::unique_ptr<platform::UserInteraction> m_previous;
};

}  // namespace

std::optional<DataSetInfo> identifyFile(const std::string& path, std::vector<std::string>* messages) {
    const CollectedMessages::Scope collecting(messages);
    // A reader is made only to be asked; it closes its file when this returns.
    IdentifyMassSpecFile factory;
    if (factory.Identify(path) != 0) return std::nullopt;
    std::unique_ptr<MS_FILE> reader = std::move(factory.MassSpecFile);
    if (!reader) return std::nullopt;
    DataSetInfo info;
    info.path = path;
    info.scans = reader->ScanCount();
    info.runFileName = platform::displayText(reader->RunFileName.view());
    std::vector<std::string> lines;
    reader->ListHeader(lines);
    for (const auto& line : lines) info.header.push_back(platform::displayText(line));
    return info;
}

}  // namespace kestrum
