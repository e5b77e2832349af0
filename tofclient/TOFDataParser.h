#pragma once
// Reads the XML access server's answers about a TOF data file into the program's records: the
// data descriptor, the spectrum index, the methods and a tune. Every failure is a
// std::runtime_error with the parser's fixed text for what failed; the first ends the call and
// its partial result is dropped. A parser may parse any number of answers in any order.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "mervane/XmlDocument.h"
#include "platform/com/ComSupport.h"
#include "tofclient/TOFDataRecords.h"

class TOFDataParser {
public:
    TOFDataParser();
    virtual ~TOFDataParser();
    TOFDataParser(const TOFDataParser&) = delete;
    TOFDataParser& operator=(const TOFDataParser&) = delete;

    /// Loads the answer; a text that does not parse (an empty one too) leaves no root, which the
    /// operations then report as their own failure.
    void LoadXML(_bstr_t xml);

    TOFDataDescriptor ParseDataDescriptor(_bstr_t xml);
    /// In document order.
    std::vector<TOFRawSpecEntry> ParseSpectrumIndexArray(_bstr_t xml);
    static TOFRawSpecEntry ParseRawSpec(const XmlElement& rawSpec);

    /// By method id; of two methods (tunes, time periods) with one id the first is kept.
    std::map<std::int32_t, TOFMethod> ParseMethods(_bstr_t xml);
    static TOFTimePeriod ParseTimePeriod(const XmlElement& timePeriod);
    TOFTune ParseTune(_bstr_t xml);
    static TOFTune ParseTuneNode(const XmlElement& tune);
    static TOFTuneInfo ParseTuneInfo(const XmlElement& info);
    static TOFTuneSource ParseTuneSource(const XmlElement& source);
    static TOFTuneControl ParseTuneControl(const XmlElement& control);
    static TOFTuneSyringe ParseTuneSyringe(const XmlElement& syringe);
    static std::vector<TOFCalPoint> ParseCalibration(const XmlElement& calibration);

    /// An attribute as the COM layer holds it: its text, or a null value when it is absent, which
    /// every conversion (ChangeType) refuses with _com_error.
    static _variant_t AttributeValue(const XmlElement& element, const char* name);

private:
    std::unique_ptr<XmlDocument> m_document;
    XmlElement m_root;
};
