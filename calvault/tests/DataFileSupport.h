#pragma once
// What the data-file tests share: paths as the facade takes them, fixtures placed in a
// temporary folder, the last error as narrow text, and the file most query tests read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calvault/DataFileIntf.h"
#include "calvault/testing/TofBytes.h"
#include "mervane/ABString.h"
#include "platform/testing/TestSupport.h"

namespace calvault_test {

inline std::wstring W(const std::string& text) { return ABUtf8ToWide(text); }
inline std::string N(const std::wstring& text) { return ABWideToUtf8(text); }

/// Writes `bytes` as `name` in `dir`; returns the path.
inline std::wstring place(const kestrum_test::TempDir& dir, const std::string& name, const std::vector<std::uint8_t>& bytes) {
    return W(dir.write(name, bytes));
}

/// The last error of a failed facade operation on `path`, as the facade builds it.
inline std::string openFailure(const std::wstring& path, const std::string& text) {
    return "CALVAULT::DataFileIntf::OpenRead: Unable to open " + N(path) + " for reading -  " + text + ".";
}

/// One method of tunes 0 to 3 and ten spectra numbered 0 to 9, spectrum n of tune n % 4 at run
/// time 100 (n + 1) in 5 ms units, 8 points each.
inline calvault_testing::TofBytes tenSpectra() {
    using namespace calvault_testing;
    MethodSpec method;
    method.tunes.clear();
    for (std::uint32_t t = 0; t < 4; ++t) method.tunes.push_back({t, tuneNamed(u"Tune " + std::u16string(1, u'0' + t))});
    TofBytes file;
    file.method(method);
    for (auto s : spectra(10)) {
        s.tuneNum = s.number % 4;
        file.spectrum(s);
    }
    file.footer();
    return file;
}

/// Spectrum numbers of `records`, in order.
template <class Records>
std::vector<std::uint32_t> numbersOf(const Records& records) {
    std::vector<std::uint32_t> numbers;
    for (const auto& r : records) numbers.push_back(r.QSpectrumNum());
    return numbers;
}

}  // namespace calvault_test
