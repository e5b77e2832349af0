#include "calvault/HandleError.h"

#include <exception>

#include "calvault/CalvaultStrings.h"
#include "mervane/ABString.h"
#include "mervane/XMLResult.h"
#include "platform/Archive.h"
#include "platform/Logging.h"
#include "platform/com/ComSupport.h"
#include "calvault/ZOVException.h"

namespace CALVAULT {
namespace {
// The location the log shows for every branch: the facade's source and this handler.
constexpr const char* kLogFile = "DataFileIntf";
constexpr const char* kSignature =
    "std::wstring CALVAULT::HandleError(std::string_view, const std::wstring&, const wchar_t*)";

std::wstring fromUtf16(std::u16string_view units) { return platform::com::utf16ToWide(units); }
}  // namespace

std::wstring HandleError(std::string_view logger, const std::wstring& context, const wchar_t* name) {
    const std::wstring who = name ? name : L"";
    std::wstring text;
    int line = 0;
    if (!std::current_exception()) {
        // Called outside a handler: nothing to rethrow, so it is reported as unknown.
        text = who + L": caught unknown exception type, routine failed.";
        line = __LINE__;
    } else {
        try {
            std::rethrow_exception(std::current_exception());
        } catch (const platform::ArchiveException& e) {
            // The framework's form: its cause number and file, ended by a line feed and no period.
            text = who + L": " + context + L" CArchiveException m_cause " + std::to_wstring(e.cause()) + L" file " +
                   ABUtf8ToWide(e.fileName()) + L"\n";
            line = __LINE__;
        } catch (const _com_error& e) {
            text = who + L": " + context + L" _com_error " + L" HResult = " + std::to_wstring(e.Error()) + L" msg = " +
                   fromUtf16(e.Source()) + L" Description = " + fromUtf16(e.Description());
            line = __LINE__;
        } catch (const ZOVException& e) {
            text = who + L": " + context + L" ZOVException " + L" msg = " + e.message + L" line = " +
                   std::to_wstring(e.line) + L" file = " + e.file;
            line = __LINE__;
        } catch (const XMLResultException& e) {
            text = who + L": " + context + L" XMLResultException " + L" eCode = " + std::to_wstring(e.code) +
                   L" text = " + e.message;
            line = __LINE__;
        } catch (const std::exception& e) {
            text = who + L": " + context + L" " + WhatText(e.what()) + L".";
            line = __LINE__;
        } catch (...) {
            text = who + L": caught unknown exception type, routine failed.";
            line = __LINE__;
        }
    }
    try {
        if (platform::logEnabled(logger, platform::LogLevel::Error))
            platform::logMessage(logger, platform::LogLevel::Error, ABWideToUtf8(text), kLogFile, kSignature, line);
    } catch (...) {
        // The text goes back to the caller as its last error all the same; a log that cannot be
        // written must not turn a reported failure into a new exception.
    }
    return text;
}

}  // namespace CALVAULT
