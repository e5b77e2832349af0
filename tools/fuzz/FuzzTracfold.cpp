// Fuzzes the TOF container file: open the input as a data file, query its header and read every
// object it indexed.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "mervane/ABString.h"
#include "tracfold/DataFile.h"

namespace {
const std::string& inputPath() {
    static const std::string path = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "kestrum-fuzz-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) std::abort();
        return tmpl + "/run.TOFdata2";
    }();
    return path;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = inputPath();
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) std::abort();
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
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
