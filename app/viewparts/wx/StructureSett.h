#pragma once
// "Structure Settings": the label font and the label and bond colours of every structure drawing,
// the expansion of the frame it was opened from, a preview of that frame's entry in "Sample", and a
// copy of the drawing as a picture. StructureSettModel holds the values.
#include <optional>

#include <wx/dialog.h>

#include "app/viewparts/StructureSettModel.h"

class wxColourPickerCtrl;
class wxPanel;

namespace kestrum {

class StructureSett : public wxDialog {
public:
    static constexpr int kSampleId = 1153, kFontId = 1030, kFontColorId = 1379, kLineColorId = 1378, kCopyId = 1031,
                         kResetExpId = 1032;

    /// Opened on a frame zoomed by `expansion` showing `entry` (none: the sample ring).
    StructureSett(wxWindow* parent, float expansion, std::optional<LibEntryHeader> entry);

    viewparts::StructureSettModel& values() { return m_values; }
    wxPanel& sample() { return *m_sample; }
    /// "Copy": the preview's drawing on the clipboard as SVG and a bitmap.
    void OnCopy();
    /// The SVG the copy puts on the clipboard.
    std::string copySvg();

private:
    void repaintSample();
    platform::Rect sampleRect() const;

    viewparts::StructureSettModel m_values;
    wxPanel* m_sample = nullptr;
    wxColourPickerCtrl* m_fontColor = nullptr;
    wxColourPickerCtrl* m_lineColor = nullptr;
};

}  // namespace kestrum
