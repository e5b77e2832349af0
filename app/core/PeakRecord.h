#pragma once
// The peak record MS_PEAK and the program-wide TheSpectrumMassRange belong to the reader base.
#include "readers/MS_FILE.h"
