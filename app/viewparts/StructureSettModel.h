#pragma once
// The structure settings dialog without the window: the label font and the two colours of every
// structure drawing (section "Spectrum Globals Structure"), the expansion of the frame it was opened
// from, the preview of that frame's own entry (the sample ring without one) and its copy as a picture.
#include <optional>
#include <string>

#include "app/core/LogFont.h"
#include "platform/Canvas.h"
#include "spectra/LIBRARY.h"

namespace viewparts {

class StructureSettModel {
public:
    /// Opened on a frame zoomed by `expansion` that shows `entry` (none: the sample is previewed).
    /// The font and colours come from the profile; the colours default to red, as the drawings do.
    StructureSettModel(float expansion, std::optional<LibEntryHeader> entry);

    /// "Font" confirmed: the font is taken and its seven keys written at once, whatever closes the
    /// dialog; the label colour written with them is the one in the profile (a picked colour
    /// leaves only through OK).
    void FontChosen(const LogFont& font, int pointSize);
    void ResetExpansion() { expansion = 1.0f; }
    /// `delta` > 0 (away from the user): × 1.2, else × 0.75.
    void Wheel(int delta);
    /// OK: both colours are written.
    void Ok() const;

    /// The preview in `sample`. A structure larger than the box forces the expansion to 0.5.
    void DrawPreview(platform::Canvas& dc, const platform::Rect& sample);
    /// The copy: the structure in a picture the size of `sample`; empty without a structure.
    void DrawCopy(platform::Canvas& dc, const platform::Rect& sample);
    bool hasStructure() const;

    float expansion = 1.0f;
    LogFont font;
    platform::ColorRef fontColor = platform::rgb(255, 0, 0);
    platform::ColorRef lineColor = platform::rgb(255, 0, 0);

private:
    /// The bounds used for placing: halved, with the expansion forced to 0.5, when the structure
    /// does not fit the box.
    struct Placing {
        int minX, maxX, minY, maxY;
    };
    Placing place(const platform::Rect& sample);

    std::optional<LibEntryHeader> m_entry;
};

}  // namespace viewparts
