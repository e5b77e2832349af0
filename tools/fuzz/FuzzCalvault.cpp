// Fuzzes the TOF data-file facade: open the input as a data file (run.TOFdata2, or the name in
// KESTRUM_FUZZ_NAME, e.g. run.TOFdata for the legacy probe), ask every question of the file and
// read every spectrum it indexed. Any answer is fine; a crash, overrun or hang is not.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "calvault/DataFileIntf.h"
#include "calvault/Method.h"
#include "calvault/RawSpectrum.h"
#include "mervane/ABString.h"
#include "tools/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = [] {
        const char* name = std::getenv("KESTRUM_FUZZ_NAME");
        return kestrum_fuzz::inputPath(name && *name ? name : "run.TOFdata2");
    }();
    kestrum_fuzz::writeInput(path, data, size);
    CALVAULT::DataFileIntf file;
    file.OpenRead(ABUtf8ToWide(path));
    std::uint32_t count = 0;
    long long time = 0;
    std::wstring text;
    file.QDataFileVersion(count);
    file.QCreateTime(time);
    file.QCreateUser(text);
    file.QDescription(text);
    std::vector<std::uint32_t> tuneIds, icIds;
    file.QIds(tuneIds, icIds);
    std::map<std::uint32_t, CALVAULT::Method> methods;
    file.QMethod(methods);
    for (const auto& [id, method] : methods) {
        std::int32_t seconds = 0;
        file.QRunTime(&seconds, id);
        for (const auto& period : method.QTimePeriodMap()) file.QNumTPTune(count, period.first);
    }
    CALVAULT::Tune tune;
    for (const std::uint32_t id : tuneIds) file.QTune(id, tune);
    std::vector<CALVAULT::RawSpectrumInfo> records;
    file.QSpectraInfo(records);
    file.QTimeSpectraInfo(records, 0, 0xFFFFFFFF);
    for (const auto& record : records) {
        CALVAULT::RawSpectrum spectrum;
        file.QSpectrum(record, spectrum);
        file.QCurrentCal(record, tune);
    }
    CALVAULT::SpecInfoArray array;
    file.QTuneSpectraList(-1, array);
    file.Close();
    return 0;
}
