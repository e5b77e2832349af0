#pragma once
// VGLabBase: reads a VG Lab-Base data set (".hdr" header, pointer and data files).
#include "readers/MS_FILE.h"

class VGLabBase : public MS_FILE {
public:
    explicit VGLabBase(std::string path);
    ~VGLabBase() override;
};
