#pragma once
// WatersMasslynx: reads a MassLynx raw-data folder ("_HEADER.TXT" and its companions).
#include "readers/MS_FILE.h"

class WatersMasslynx : public MS_FILE {
public:
    explicit WatersMasslynx(std::string path);
    ~WatersMasslynx() override;
};
