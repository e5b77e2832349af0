/*
 * Pins the exact text HandleError makes of the exception being handled, and the contents of the
 * two exception classes ZLMException and ZOVException. A table of throwers goes through a helper
 * that catches everything and calls HandleError inside the handler, since the function receives no
 * exception as an argument and works on the current one. Two tests also capture the log and
 * compare it with the returned text. The remaining tests build the exception classes directly and
 * check text conversion, copying and the lookup of messages by id.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <new>

#include "calvault/HandleError.h"
#include "calvault/ZLMException.h"
#include "calvault/tests/LogCapture.h"
#include "mervane/ABString.h"
#include "mervane/XMLResult.h"
#include "platform/Archive.h"
#include "platform/Logging.h"
#include "platform/com/ComSupport.h"
#include "platform/testing/TestSupport.h"
#include "calvault/ZOVException.h"

using calvault_test::logged;

namespace {
constexpr const wchar_t* kQTune = L"CALVAULT::DataFileIntf::QTune";

/// What HandleError makes of `thrower`'s exception, handled inside a catch block as the facade does.
std::wstring handled(const std::function<void()>& thrower, const std::wstring& context, const wchar_t* name = kQTune,
                     const char* logger = "calvault") {
    try {
        // A thrower that returns normally falls through to the marker text at the end, which
        // matches no expected message, so a case that forgets to throw fails.
        thrower();
    } catch (...) {
        // The call has to stay inside the catch block: once the handler is left there is no
        // current exception for HandleError to report.
        return CALVAULT::HandleError(logger, context, name);
    }
    return L"(nothing thrown)";
}

// One kind of exception with the context passed along and the full text expected for it. The name
// ends up in the test name and must be unique.
struct Branch {
    const char* name;
    std::function<void()> thrower;
    std::wstring context;
    std::wstring text;
};
class HandleErrorTexts : public ::testing::TestWithParam<Branch> {};
}  // namespace

// The usual form is the function name, a colon and a blank, the context, another blank, then the
// message. An empty context therefore leaves two blanks in a row, and a message that ends in a
// full stop gets a second one.
TEST_P(HandleErrorTexts, SayWhatWasThrownWithTheirExactBlanks) {
    EXPECT_EQ(handled(GetParam().thrower, GetParam().context), GetParam().text);
}

// The HRESULT is printed as a signed decimal: E_FAIL, 0x80004005, gives -2147467259. Bytes that
// are not valid UTF-8 are taken one by one as characters, so E9 becomes U+00E9. The Utf8Text
// literal is split before its last letter because "e" is a hex digit and would otherwise join the
// \x9F escape. The unknown type drops the context, even though "ctx" was passed.
INSTANTIATE_TEST_SUITE_P(
    Branches, HandleErrorTexts,
    ::testing::Values(
        Branch {"RuntimeError", [] { throw std::runtime_error("Invalid TuneId."); }, L"",
                L"CALVAULT::DataFileIntf::QTune:  Invalid TuneId.."},
        Branch {"RuntimeErrorWithContext", [] { throw std::runtime_error("Invalid TuneId."); }, L"run.TOFdata2",
                L"CALVAULT::DataFileIntf::QTune: run.TOFdata2 Invalid TuneId.."},
        Branch {"WideMessage", [] { throw ZLMException(L"abc"); }, L"ctx",
                L"CALVAULT::DataFileIntf::QTune: ctx ZLM Exception with wide string. abc."},
        Branch {"ComErrorWithInfo", [] { throw _com_error(E_FAIL, u"Xmlgate", u"No tune."); }, L"ctx",
                L"CALVAULT::DataFileIntf::QTune: ctx _com_error  HResult = -2147467259 msg = Xmlgate Description = No tune."},
        Branch {"ComErrorWithoutInfo", [] { throw _com_error(E_OUTOFMEMORY); }, L"",
                L"CALVAULT::DataFileIntf::QTune:  _com_error  HResult = -2147024882 msg =  Description = "},
        Branch {"AnalysisException", [] { throw ZOVException(11009, "cmdDivideSpectrum.cpp", 77); }, L"ctx",
                L"CALVAULT::DataFileIntf::QTune: ctx ZOVException  msg = The denominator is zero which is an invalid "
                L"value. line = 77 file = cmdDivideSpectrum.cpp"},
        Branch {"XmlResult", [] { throw XMLResultException {1001, L"PolyCoefficient"}; }, L"ctx",
                L"CALVAULT::DataFileIntf::QTune: ctx XMLResultException  eCode = 1001 text = PolyCoefficient"},
        Branch {"OutOfMemory", [] { throw std::bad_alloc(); }, L"",
                L"CALVAULT::DataFileIntf::QTune:  std::bad_alloc."},
        Branch {"Utf8Text", [] { throw std::runtime_error("Gr\xC3\xB6\xC3\x9F" "e"); }, L"",
                L"CALVAULT::DataFileIntf::QTune:  Gr\u00F6\u00DFe."},
        Branch {"BytesThatAreNoUtf8", [] { throw std::runtime_error("\xE9t\xE9"); }, L"",
                L"CALVAULT::DataFileIntf::QTune:  \u00E9t\u00E9."},
        Branch {"ArchiveOfAFile",
                [] { throw platform::ArchiveException(platform::ArchiveException::badSchema, "cal.lmpref", "tag"); },
                L"ctx", L"CALVAULT::DataFileIntf::QTune: ctx CArchiveException m_cause 7 file cal.lmpref\n"},
        Branch {"ArchiveReadPastItsEnd",
                [] {
                    // Two bytes are too few for a 32-bit value, so the extraction throws. The
                    // archive was loaded from memory without a file name, which is why nothing
                    // follows "file" in the expected text.
                    auto archive = platform::Archive::Loading({1, 2});
                    std::uint32_t value = 0;
                    archive >> value;
                },
                L"", L"CALVAULT::DataFileIntf::QTune:  CArchiveException m_cause 3 file \n"},
        Branch {"UnknownType", [] { throw 42; }, L"ctx",
                L"CALVAULT::DataFileIntf::QTune: caught unknown exception type, routine failed."}),
    [](const auto& i) { return std::string(i.param.name); });

// A bare rethrow with no current exception calls std::terminate, so HandleError must cope with
// this case separately. It answers with the same text as for an unknown type.
TEST(HandleError, OutsideAHandlerReportsAnUnknownFailureInsteadOfEndingTheProcess) {
    EXPECT_EQ(CALVAULT::HandleError("calvault", L"", kQTune),
              L"CALVAULT::DataFileIntf::QTune: caught unknown exception type, routine failed.");
}

TEST(HandleError, LogsItsTextAtErrorOnTheGivenLogger) {
    kestrum_test::TempDir dir;
    std::wstring text;
    // The text is carried out through a captured reference because logged returns what was logged,
    // not the callable's result. The record must hold the same text, followed by a line break.
    const auto log = logged(dir, "ERROR", [&] { text = handled([] { throw std::runtime_error("Invalid TuneId."); }, L""); });
    EXPECT_EQ(text, L"CALVAULT::DataFileIntf::QTune:  Invalid TuneId..");
    EXPECT_EQ(log, "ERROR|DataFileIntf|CALVAULT::DataFileIntf::QTune:  Invalid TuneId..\n");
}

TEST(HandleError, LogsNothingWhenErrorIsOffAndReturnsTheTextAllTheSame) {
    kestrum_test::TempDir dir;
    std::wstring text;
    // FATAL ranks above ERROR, so the record is filtered out; the returned text must not depend on
    // that.
    const auto log = logged(dir, "FATAL", [&] { text = handled([] { throw 1; }, L"ctx"); });
    EXPECT_EQ(text, L"CALVAULT::DataFileIntf::QTune: caught unknown exception type, routine failed.");
    EXPECT_EQ(log, "");
}

// what() carries the fixed prefix for handlers that know only the standard type, while QMessage
// gives back the bare wide text.
TEST(ZLMException, WhatIsTheBaseMessageFollowedByTheMessage) {
    const ZLMException e(L"abc");
    EXPECT_STREQ(e.what(), "ZLM Exception with wide string. abc");
    EXPECT_EQ(e.QMessage(), L"abc");
}

TEST(ZLMException, NarrowsEachUnitToItsLowByte) {
    // U+0141 has the low byte 0x41, which is "A". Only the narrow text loses information: QMessage
    // keeps the original character, and a copy keeps both forms.
    const ZLMException e(L"\u0141");
    EXPECT_STREQ(e.what(), "ZLM Exception with wide string. A");
    const ZLMException copy = e;
    EXPECT_EQ(copy.QMessage(), L"\u0141");
    EXPECT_STREQ(copy.what(), "ZLM Exception with wide string. A");
}

TEST(ZLMException, IsCaughtAsAStandardRuntimeError) {
    try {
        // Were the type not derived from std::runtime_error, the exception would pass the handler
        // below and fail the test.
        throw ZLMException(L"String x not found in enumeration map.");
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "ZLM Exception with wide string. String x not found in enumeration map.");
    }
}

namespace {
// An id and its message; the id also names the test case, so each may appear only once in the
// table.
struct AnalysisMessage {
    unsigned id;
    std::wstring text;
};
class ZOVExceptionTexts : public ::testing::TestWithParam<AnalysisMessage> {};
}  // namespace

TEST_P(ZOVExceptionTexts, AreTheTableTextsExactly) {
    const ZOVException e(GetParam().id, "cmdCalibrate.cpp", 106);
    EXPECT_EQ(e.message, GetParam().text);
    EXPECT_EQ(e.line, 106);
    EXPECT_EQ(e.file, L"cmdCalibrate.cpp");
}

// Texts are compared character by character, so the trailing blanks of 11006 and 11007 and the
// wording as it stands are part of the check. 11015 and 11016 keep their %s, since the constructor
// takes only an id, a file and a line and has nothing to insert there.
INSTANTIATE_TEST_SUITE_P(
    Table, ZOVExceptionTexts,
    ::testing::Values(
        AnalysisMessage {11000, L"The number of calibration points is invalid."},
        AnalysisMessage {11001, L"The polynomial order is too large or the number of calibration points is to small."},
        AnalysisMessage {11002, L"The polynomial order must be greater than zero."},
        AnalysisMessage {11003, L"The m/z value is less than zero."},
        AnalysisMessage {11004, L"The number of calibrants is either to small or to large."},
        AnalysisMessage {11005, L"Either the mass or the bin of the calibrant is zero."},
        AnalysisMessage {11006, L"A negative bin value has been detected. "},
        AnalysisMessage {11007, L"One or more calibrant point values are not increasing in value. "},
        AnalysisMessage {11008, L"The curve to be analyzed contains no data."},
        AnalysisMessage {11009, L"The denominator is zero which is an invalid value."},
        AnalysisMessage {11010, L"The source and destination curves are not compatible."},
        AnalysisMessage {11011, L"The requested operation could not be performed because the two spectrum were acquired "
                                L"at different data densities."},
        AnalysisMessage {11012, L"The requested operation could not be performed because the two spectrum have different "
                                L"starting bins."},
        AnalysisMessage {11013, L"The requested operation could not be perfomed because the two spectrum have different "
                                L"lengths."},
        AnalysisMessage {11014, L"Invalid m/z value."},
        AnalysisMessage {11015, L"Error creating instance of Hushcom.dll\n\n%s"},
        AnalysisMessage {11016, L"Cannot invoke function in Hushcom.dll\n\n%s"}),
    [](const auto& i) { return std::to_string(i.param.id); });

TEST(ZOVException, ACopyHoldsTheSameMessageLineAndFile) {
    const ZOVException e(11004, "cmdBinToMZ.cpp", 50);
    // It starts with a different id, file and line, so the assignment has to replace all three for
    // the checks to pass. The third object is then built from the assigned one, which covers both
    // ways of copying.
    ZOVException copy(11000, "other.cpp", 1);
    copy = e;
    const ZOVException constructed(copy);
    // The list holds pointers so that the loop looks at the two objects themselves and makes no
    // further copies.
    for (const ZOVException* c : std::initializer_list<const ZOVException*> {&copy, &constructed}) {
        EXPECT_EQ(c->message, e.message);
        EXPECT_EQ(c->line, 50);
        EXPECT_EQ(c->file, L"cmdBinToMZ.cpp");
    }
}

// 10999 lies just below the first id, 11000. The constructor itself throws, so code raising a
// ZOVException with an unknown id ends up with an ABStringResourceError instead.
TEST(ZOVException, AnIdOutsideTheTableFailsToLoad) {
    EXPECT_THROW(ZOVException(10999, "cmdAssign.cpp", 1), ABStringResourceError);
}
