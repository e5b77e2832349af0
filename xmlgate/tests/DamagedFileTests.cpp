// Damaged data files through the server: every answer is either whole or a failure with a text,
// never a crash or a read past the data.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "calvault/DataFileIntf.h"
#include "calvault/Method.h"
#include "calvault/RawSpectrum.h"
#include "calvault/Tune.h"
#include "mervane/ABString.h"
#include "platform/com/ComRuntime.h"
#include "platform/testing/TestSupport.h"
#include "xmlgate/xmlgate.h"

namespace {

using Damage = std::function<void(CALVAULT::Tune&, CURVE_AMPLArray&)>;

// One method of one tune and two spectra of the tune's bins, with the damage applied.
std::string writeRun(const kestrum_test::TempDir& dir, const Damage& damage) {
    const std::string path = dir.file("damaged.TOFdata2");
    CALVAULT::Tune tune;
    // Bins 1000 to 1007, one for each of the eight amplitudes below; the cases break this
    // agreement in either direction.
    tune.Info.StartBin = 1000;
    tune.Info.TotalBins = 8;
    // Order 1 goes with two coefficients, constant term first. Bin 1000 gives 0.01 * 1000 = 10,
    // and m/z is the square of that, 100.
    tune.Control.PolyOrder = 1;
    tune.PolyCoefficients = {0.0, 0.01};
    CURVE_AMPLArray amplitudes {1, 2, 3, 4, 5, 6, 7, 8};
    // Applied after the sound values are set and before anything is written, so each case differs
    // from a good file in just what its damage touches.
    damage(tune, amplitudes);
    CALVAULT::Method method;
    method.InsertTune(0, tune);
    CALVAULT::DataFileIntf file;
    EXPECT_TRUE(file.OpenWrite(ABUtf8ToWide(path)));
    EXPECT_TRUE(file.WMethod(method));
    // Two spectra, at run times 0 and 100, so that the queries for spectrum 1 have a record to
    // find.
    for (std::uint32_t k = 0; k < 2; ++k) {
        CALVAULT::RawSpectrumInfo info;
        info.WRunTime(100 * k);
        EXPECT_TRUE(file.WSpectrum(info, amplitudes));
    }
    EXPECT_TRUE(file.Close());
    return path;
}

std::wstring lastError(IABDFReader* reader) {
    BSTR text = nullptr;
    reader->QLastError(&text);
    const auto units = platform::com::bstrView(text);
    std::wstring wide(units.begin(), units.end());
    SysFreeString(text);
    return wide;
}

TEST(XmlgateDamagedFiles, AnswerWholeOrFailWithAText) {
    struct Case {
        const char* name;
        Damage damage;
        std::size_t cut = 0;  // bytes left of the file, 0 for all
    };
    // Against eight stored amplitudes the bin counts are -1, 20 and 3. Order 4 would need five
    // coefficients where the tune has two. The last case leaves the contents alone and cuts the
    // finished file to 700 bytes.
    const Case cases[] = {
        {"BinCountBelowZero", [](CALVAULT::Tune& t, CURVE_AMPLArray&) { t.Info.TotalBins = -1; }},
        {"MoreBinsThanPoints", [](CALVAULT::Tune& t, CURVE_AMPLArray&) { t.Info.TotalBins = 20; }},
        {"FewerBinsThanPoints", [](CALVAULT::Tune& t, CURVE_AMPLArray&) { t.Info.TotalBins = 3; }},
        {"ShortCoefficientList", [](CALVAULT::Tune& t, CURVE_AMPLArray&) { t.Control.PolyOrder = 4; }},
        {"UnknownDiverterSource", [](CALVAULT::Tune& t, CURVE_AMPLArray&) { t.Source.DiverterSource = 7; }},
        {"TruncatedContainer", [](CALVAULT::Tune&, CURVE_AMPLArray&) {}, 700},
    };
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    for (const Case& c : cases) {
        const kestrum_test::TempDir dir;
        const std::string path = writeRun(dir, c.damage);
        if (c.cut) std::filesystem::resize_file(path, c.cut);
        IABDFReader* reader = nullptr;
        ASSERT_EQ(CoCreateInstance(CLSID_ABDFReader, nullptr, CLSCTX_INPROC_SERVER, IID_IABDFReader,
                                   reinterpret_cast<void**>(&reader)),
                  S_OK);
        const std::wstring wide = ABUtf8ToWide(path);
        const std::u16string units(wide.begin(), wide.end());
        BSTR name = SysAllocStringLen(units.data(), static_cast<UINT>(units.size()));
        // The damage may show already here or only in a later query, so both results are accepted
        // and the queries run in either case. After a failed open they must still fail in good
        // order.
        const HRESULT opened = reader->OpenRead(name);
        SysFreeString(name);
        EXPECT_TRUE(opened == S_OK || opened == E_FAIL) << c.name;
        // The calls refer to this round's reader, so the list is built anew for each case.
        const std::vector<std::function<HRESULT(BSTR*)>> calls {
            [&](BSTR* x) { return reader->QDataDescriptor(x); }, [&](BSTR* x) { return reader->QMethod(x); },
            [&](BSTR* x) { return reader->QTune(0, x); }, [&](BSTR* x) { return reader->QSpectrumIndexArray(x); },
            [&](BSTR* x) { return reader->QSpectrum(1, x); }, [&](BSTR* x) { return reader->QSpectrumBinary(1, x); }};
        for (std::size_t k = 0; k < calls.size(); ++k) {
            BSTR xml = nullptr;
            const HRESULT hr = calls[k](&xml);
            if (hr == S_OK) {
                // A success must bring a document; S_OK with an empty string would hide the damage
                // from the client.
                EXPECT_GT(SysStringLen(xml), 0u) << c.name << " " << k;
            } else {
                EXPECT_EQ(hr, E_FAIL) << c.name << " " << k;
                // On failure the output stays null, so a client has nothing to free and cannot
                // take a partial document for an answer.
                EXPECT_EQ(xml, nullptr) << c.name << " " << k;
                EXPECT_FALSE(lastError(reader).empty()) << c.name << " " << k;
            }
            // Freeing a null string is allowed, so both outcomes end here.
            SysFreeString(xml);
        }
        reader->Release();
    }
    CoUninitialize();
}

}  // namespace
