#pragma once
// The repository's exception with a wide text: the calibrated data file, the calibration
// companion files and the tune parts' enumeration texts throw it. One class for the whole
// chain (Quanbel throws and catches this one too).
#include <stdexcept>
#include <string>

#include "calvault/Export.h"

class CALVAULT_API ZLMException : public std::runtime_error {
public:
    /// The base message is always "ZLM Exception with wide string. "; `message` is kept wide.
    explicit ZLMException(const std::wstring& message);
    ZLMException(const ZLMException&) = default;
    ZLMException& operator=(const ZLMException&) = default;
    ~ZLMException() override;

    /// The base message followed by the message, each UTF-16 unit cut to its low byte. Built anew
    /// on every call (the pointer lives until the next call); the base message alone when
    /// building it fails.
    const char* what() const noexcept override;
    const std::wstring& QMessage() const noexcept { return m_message; }

private:
    std::wstring m_message;
    mutable std::string m_what;
};
