#pragma once
// The interface of the test server library (tests/TestServer.cpp), known to the tests only
// through this header and the registry file.
#include "platform/com/Unknown.h"

struct ITestCounter : IUnknown {
    static constexpr IID iid = platform::com::guid("{6B1F3C2A-9D4E-4F51-8A77-0C2D3E4F5A61}");
    virtual HRESULT Add(LONG amount) = 0;
    virtual HRESULT Value(LONG* value) = 0;

protected:
    ~ITestCounter() = default;
};

constexpr CLSID CLSID_TestCounter = platform::com::guid("{6B1F3C2A-9D4E-4F51-8A77-0C2D3E4F5A62}");
constexpr const char* kTestCounterProgId = "KestrumTest.Counter.1";
constexpr const char* kTestCounterViProgId = "KestrumTest.Counter";
