/*
 * Renders a list of scan descriptions as the text of an mzXML document, for tests that set a few
 * fields and then ask for the result. text() walks the scans in order, passes the peaks of each
 * through encodePeaks, and notes where each scan element begins so that the index written last can
 * point back at it. A scan's own PeakForm, when given, replaces the run's. Rendering changes no
 * field, so a fixture can be altered and rendered again.
 */
#pragma once
// mzXML runs written here in the forms converters produce: one- or many-line scan elements, 32/64-bit
// peaks in either byte order or zlib, with or without the instrument, the run's description and a
// right, wrong or missing index.
#include <zlib.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Text.h"
#include "platform/testing/Base64.h"
#include "readers/tests/ReaderTestSupport.h"

namespace kestrum_test {

// Both encodePeaks and the attributes of the peaks element are driven by this, which keeps the
// stated byte order and compression in step with the data.
struct PeakForm {
    int precision = 32;
    bool littleEndian = false;
    bool zlib = false;
    bool statesPrecision = true;   // false: the peaks element leaves precision out, whatever its numbers are
};

// Writes m/z and intensity alternately, then base64 over the whole: three peaks at 32 bits make 3
// x 2 x 4 = 24 bytes, or 32 characters. Any precision but 64 is stored as 32-bit floats.
inline std::string encodePeaks(const std::vector<std::pair<double, double>>& peaks, const PeakForm& form) {
    kestrum_test::Bytes b;
    for (const auto& [m, i] : peaks) {
        for (double v : {m, i}) {
            if (form.precision == 64)
                form.littleEndian ? b.f64le(v) : b.f64be(v);
            else
                form.littleEndian ? b.f32le(static_cast<float>(v)) : b.f32be(static_cast<float>(v));
        }
    }
    if (!form.zlib) return base64(b.data);
    uLongf size = compressBound(static_cast<uLong>(b.data.size()));
    std::vector<std::uint8_t> z(size);
    compress2(z.data(), &size, b.data.data(), static_cast<uLong>(b.data.size()), 9);
    // compress2 has replaced the capacity in size with the length it wrote; without this cut the
    // unused tail of the buffer would be encoded too.
    z.resize(size);
    return base64(z);
}

// The total and base peak are stated, not computed: the defaults fit the default peaks (10 + 20 +
// 30 = 60, highest 30), so a test that changes the peaks sets them as well. Either one left empty
// drops its attribute.
struct FixtureScan {
    int level = 1;
    std::string retention = "PT1.5S";
    std::vector<std::pair<double, double>> peaks = {{100, 10}, {101, 20}, {102.5, 30}};
    std::optional<double> tic = 60;
    std::optional<double> basePeak = 30;
    std::optional<std::string> countText = std::nullopt;   // peaksCount as written, when not the number of peaks
    std::optional<PeakForm> form = std::nullopt;           // the run's form when not given
};

// A run written the way converters write it; `oneLine` puts every scan attribute on one line.
struct MzXmlFixture {
    std::vector<FixtureScan> scans = {FixtureScan{}, FixtureScan{1, "PT3S", {{100, 1}, {105, 2}}, 3, 2},
                                      FixtureScan{1, "PT4.5S", {{99, 5}, {100, 6}, {101, 7}}, 18, 7}};
    PeakForm form{};
    bool oneLine = false;
    bool instrument = true;
    bool described = false;   // the run's description around the instrument: source file, processing, separation, spotting
    std::string model = "Model One";
    // Also honoured is "totIonCurrent"; the base peak is dropped through its own empty value
    // instead.
    std::vector<std::string> leftOut = {};   // scan attributes no scan writes: "peaksCount", "lowMz", "highMz", ...
    // PastTheEnd spoils only indexOffset and WrongOffsets only the scan entries; None writes
    // neither element.
    enum class Index { Good, PastTheEnd, WrongOffsets, None } index = Index::Good;

    std::string text() const {
        std::string t = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<mzXML xmlns=\"http://sashimi.sourceforge.net/schema_revision/mzXML_3.0\">\n";
        t += " <msRun scanCount=\"" + std::to_string(scans.size()) + "\">\n";
        if (described)
            t += "  <parentFile fileName=\"file://C:/runs/sample.RAW\" fileType=\"RAWData\"\n"
                 "              fileSha1=\"71be39fb2700ab2f3c8b2234b91274968b6899b1\"/>\n";
        if (instrument)
            t += "  <msInstrument>\n   <msManufacturer category=\"msManufacturer\" value=\"Maker\"/>\n"
                 "   <msModel category=\"msModel\" value=\"" + model + "\"/>\n"
                 "   <msIonisation category=\"msIonisation\" value=\"ESI\"/>\n"
                 "   <msMassAnalyzer category=\"msMassAnalyzer\" value=\"Ion Trap\"/>\n"
                 "   <msDetector category=\"msDetector\" value=\"EMT\"/>\n  </msInstrument>\n";
        if (described)
            t += "  <dataProcessing centroided=\"1\">\n   <software type=\"conversion\" name=\"Converter\" version=\"2.1\"/>\n"
                 "  </dataProcessing>\n  <separation>\n   <separationTechnique category=\"separationTechnique\" value=\"LC\"/>\n"
                 "  </separation>\n  <spotting>\n   <plate plateID=\"1\" spotXCount=\"8\" spotYCount=\"12\"/>\n  </spotting>\n";
        std::vector<std::size_t> offsets;
        const char* sep = oneLine ? " " : "\n        ";
        for (std::size_t i = 0; i < scans.size(); ++i) {
            const FixtureScan& s = scans[i];
            // Taken before the element is appended; the 2 skips the indentation, so the offset
            // falls on the "<" of the scan.
            offsets.push_back(t.size() + 2);
            t += "  <scan num=\"" + std::to_string(i + 1) + "\"";
            t += sep + std::string("msLevel=\"") + std::to_string(s.level) + "\"";
            const auto written = [&](const char* name) {
                return std::find(leftOut.begin(), leftOut.end(), name) == leftOut.end();
            };
            if (written("peaksCount"))
                t += sep + std::string("peaksCount=\"") + s.countText.value_or(std::to_string(s.peaks.size())) + "\"";
            t += sep + std::string("retentionTime=\"") + s.retention + "\"";
            // An empty scan has no first or last peak to read. The range comes from those two, not
            // from a search, so it is true only of peaks in rising m/z order.
            if (!s.peaks.empty()) {
                if (written("lowMz")) t += sep + platform::cformat("lowMz=\"%g\"", s.peaks.front().first);
                if (written("highMz")) t += sep + platform::cformat("highMz=\"%g\"", s.peaks.back().first);
            }
            // %g keeps six significant digits: 1234567 is written as 1.23457e+06.
            if (s.basePeak) t += sep + platform::cformat("basePeakIntensity=\"%g\"", *s.basePeak);
            if (s.tic && written("totIonCurrent")) t += sep + platform::cformat("totIonCurrent=\"%g\"", *s.tic);
            t += ">\n";
            const PeakForm& own = s.form.value_or(form);
            t += "   <peaks" + (own.statesPrecision ? platform::cformat(" precision=\"%d\"", own.precision) : std::string()) +
                 platform::cformat(" byteOrder=\"%s\" contentType=\"m/z-int\" compressionType=\"%s\">",
                                   own.littleEndian ? "little" : "network", own.zlib ? "zlib" : "none");
            // Each scan closes before the next opens, so scans are siblings whatever their level.
            t += encodePeaks(s.peaks, own) + "</peaks>\n  </scan>\n";
        }
        t += " </msRun>\n";
        if (index == Index::None) return t + "</mzXML>\n";
        const std::size_t indexAt = t.size();
        t += " <index name=\"scan\">\n";
        // Seven bytes on from the "<" is the "u" of "num", inside the tag, so a wrong offset still
        // lies within the document.
        for (std::size_t i = 0; i < offsets.size(); ++i)
            t += "  <offset id=\"" + std::to_string(i + 1) + "\">" +
                 std::to_string(index == Index::WrongOffsets ? offsets[i] + 7 : offsets[i]) + "</offset>\n";
        t += " </index>\n <indexOffset>" + std::to_string(index == Index::PastTheEnd ? 99999999 : indexAt) +
             "</indexOffset>\n</mzXML>\n";
        return t;
    }
    std::vector<std::uint8_t> bytes() const {
        const std::string t = text();
        return {t.begin(), t.end()};
    }
};

}  // namespace kestrum_test
