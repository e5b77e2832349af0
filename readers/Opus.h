#pragma once
// Opus: reads a VG Opus data set (".hdr" header and its companions).
#include "readers/MS_FILE.h"

class Opus : public MS_FILE {
public:
    explicit Opus(std::string path);
    ~Opus() override;
};
