// Fuzzes the TOF container file: open the input as a data file, query its header and read every
// object it indexed.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "mervane/ABString.h"
#include "tools/fuzz/FuzzInput.h"
#include "tracfold/DataFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = kestrum_fuzz::inputPath("run.TOFdata2");
    kestrum_fuzz::writeInput(path, data, size);
    TRACFOLD::DataFile file;
    const bool opened = file.OpenRead(ABUtf8ToWide(path));
    long long time = 0;
    std::wstring text;
    std::uint32_t version = 0;
    file.QCreateTime(time);
    file.QCreateUser(text);
    file.QDescription(text);
    file.QDataFileVersion(version);
    TRACFOLD::ObjectHeader header;
    long long id = -1;
    for (int i = 0; i < 100000 && file.ReadObjHdr(header, id); ++i) {
        // An object that was indexed lies inside the file: its size is bounded by the input.
        if (header.QSize() > size) {
            if (opened) {
                std::fprintf(stderr, "object %lld of %u bytes in a file of %zu\n", id, header.QSize(), size);
                std::abort();
            }
            continue;
        }
        std::vector<char> buffer(header.QSize() + 1);
        file.ReadObject(buffer, id);
    }
    file.Close();
    return 0;
}
