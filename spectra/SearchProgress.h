#pragma once
// The progress a browser search of one library shows: a bar over blocks or hits, and a Cancel that is
// confirmed before the search stops.
#include <memory>
#include <string_view>

#include "platform/Ui.h"

namespace spectra {

/// "Are you sure you want to Cancel?" (Yes/No); true when the user answered Yes.
inline bool confirmCancel() {
    return platform::ui().messageBox("Are you sure you want to Cancel?", "KestrumVS2020", platform::MsgIcon::Question,
                                     platform::MsgButtons::YesNo) == platform::MsgAnswer::Yes;
}

class SearchProgress {
public:
    /// Shows nothing when `show` is false (the read-one modes).
    SearchProgress(bool show, std::string_view caption, int high) {
        if (!show) return;
        m_progress = platform::ui().beginProgress(caption);
        m_progress->setStatus(caption);
        m_progress->setRange(0, high);
    }
    /// One step; true when the user pressed Cancel and confirmed it.
    bool step(bool cancellable) {
        if (!m_progress) return false;
        m_progress->setPos(++m_pos);
        if (cancellable && m_progress->checkCancel()) return confirmCancel();
        return false;
    }

private:
    std::unique_ptr<platform::Progress> m_progress;
    int m_pos = 0;
};

}  // namespace spectra
