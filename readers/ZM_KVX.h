#pragma once
// ZM_KVX: reads a kVX GC-MS raw data file.
#include "readers/MS_FILE.h"

class ZM_KVX : public MS_FILE {
public:
    explicit ZM_KVX(std::string path);
    ~ZM_KVX() override;
};
