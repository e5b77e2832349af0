/*
 * Holds the label font, colours and expansion behind the structure settings. Construction loads
 * font and colours from the profile; saving is split, FontChosen storing the font at once and Ok
 * the colours. Both drawing methods use the current fields, so unsaved choices already show.
 * Drawing can also change state: place may overwrite expansion, which Wheel and ResetExpansion
 * also set.
 */
#include "app/viewparts/StructureSettModel.h"

#include "app/viewparts/StructureGeometry.h"
#include "platform/Profile.h"
#include "platform/Text.h"

namespace viewparts {

namespace {
constexpr const char* kSection = "Spectrum Globals Structure";
constexpr int kRed = 255;
}  // namespace

StructureSettModel::StructureSettModel(float zoom, std::optional<LibEntryHeader> entry)
    : expansion(zoom), m_entry(std::move(entry)) {
    const platform::Profile& p = platform::profile();
    fontColor = static_cast<platform::ColorRef>(p.getInt(kSection, "Font color", kRed));
    lineColor = static_cast<platform::ColorRef>(p.getInt(kSection, "Line color", kRed));
    // Starts from the system font so that the fields without a key here keep its values.
    font = systemLogFont();
    font.FaceName = p.getString(kSection, "Font Face", "Times New Roman");
    font.Height = p.getInt(kSection, "Font height", -13);
    font.Width = p.getInt(kSection, "Font width", 0);
    font.Weight = p.getInt(kSection, "Font weight", 400);
    font.Italic = static_cast<std::uint8_t>(p.getInt(kSection, "Font Italic", 0));
}

void StructureSettModel::FontChosen(const LogFont& chosen, int pointSize) {
    font = chosen;
    platform::Profile& p = platform::profile();
    p.writeInt(kSection, "Font pointsize", pointSize);
    p.write(kSection, "Font Face", std::string(font.FaceName.view()));
    // Writes back the stored colour, or 255 when the key is missing, so the key exists afterwards
    // while a picked fontColor stays out.
    p.writeInt(kSection, "Font color", p.getInt(kSection, "Font color", kRed));
    p.writeInt(kSection, "Font height", font.Height);
    p.writeInt(kSection, "Font width", font.Width);
    p.writeInt(kSection, "Font weight", font.Weight);
    p.writeInt(kSection, "Font Italic", font.Italic);
}

void StructureSettModel::Wheel(int delta) { expansion *= delta > 0 ? 1.2f : 0.75f; }

// Leaves the font alone, since FontChosen has stored it already.
void StructureSettModel::Ok() const {
    platform::Profile& p = platform::profile();
    p.writeInt(kSection, "Font color", static_cast<int>(fontColor));
    p.writeInt(kSection, "Line color", static_cast<int>(lineColor));
}

// An entry can exist without any points. Both drawing methods ask this first, because place
// dereferences m_entry unchecked.
bool StructureSettModel::hasStructure() const {
    return m_entry && structureCount(m_entry->structure.pointCount) > 0;
}

// Compares the unscaled bounds with the box, whatever the current expansion. A structure 174 x 200
// in a box 300 x 150 is too high, so bounds of -87..87 become -43..43, integer division dropping
// the fraction.
StructureSettModel::Placing StructureSettModel::place(const platform::Rect& sample) {
    const StructureBounds b = structureBounds(m_entry->structure);
    Placing p{b.minX, b.maxX, b.minY, b.maxY};
    if (b.height() > sample.height() || b.width() > sample.width()) {
        expansion = 0.5f;
        p = {b.minX / 2, b.maxX / 2, b.minY / 2, b.maxY / 2};
    }
    return p;
}

void StructureSettModel::DrawPreview(platform::Canvas& dc, const platform::Rect& sample) {
    dc.setPen({platform::PenStyle::Solid, 1, lineColor});
    dc.setFont(font.canvasFont());
    dc.setTextColor(fontColor);
    if (!hasStructure()) {
        // The sample ring with an "NH" at its top.
        const int l = sample.left, t = sample.top;
        const platform::Point ring[] = {{l + 120, t + 120}, {l + 140, t + 130}, {l + 140, t + 150}, {l + 120, t + 160},
                                        {l + 100, t + 150}, {l + 100, t + 130}, {l + 120, t + 120}};
        dc.polyline(ring);
        dc.setBackgroundMode(platform::BackgroundMode::Transparent);
        dc.setTextAlign(platform::HAlign::Left, platform::VAlign::Top);
        dc.textOut({l + 115, t + 120}, "NH");
        return;
    }
    place(sample);  // may force the expansion
    // Centred in the box, whatever the expansion.
    const StructureBounds b = structureBounds(m_entry->structure);
    // Read after place, so that a forced 0.5 is already in effect.
    const double z = expansion;
    // Puts the middle of the scaled bounds on the middle of the box: bounds 0..100 at 0.5 have
    // their middle at 25, so the origin lies 25 left of centre.
    const platform::Point origin{
        static_cast<int>(sample.left + sample.width() / 2 - (b.minX + b.maxX) * z / 2),
        static_cast<int>(sample.top + sample.height() / 2 - (b.minY + b.maxY) * z / 2)};
    drawStructureGeometry(dc, structureGeometry(m_entry->structure, z, 1, origin),
                          {font.canvasFont(), fontColor, lineColor, 1});
    dc.setBackgroundMode(platform::BackgroundMode::Transparent);
    dc.setTextAlign(platform::HAlign::Left, platform::VAlign::Bottom);
    // The caption is black, whatever label colour is chosen.
    dc.setTextColor(0);
    dc.textOut({sample.left + 120, sample.bottom}, platform::cformat("Expansion = %f", static_cast<double>(expansion)));
}

void StructureSettModel::DrawCopy(platform::Canvas& dc, const platform::Rect& sample) {
    if (!hasStructure()) return;
    const Placing p = place(sample);
    // Counted from the picture's own corner, so sample.left and sample.top play no part. Halved
    // bounds ending at 43 and 50 in a 300 x 150 sample give the origin (249, 95).
    const platform::Point origin{sample.width() - p.maxX - 8, sample.height() - p.maxY - 5};
    drawStructureGeometry(dc, structureGeometry(m_entry->structure, expansion, 1, origin),
                          {font.canvasFont(), fontColor, lineColor, 1});
}

}  // namespace viewparts
