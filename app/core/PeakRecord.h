#pragma once
// The peak record MS_PEAK and the program-wide TheSpectrumMassRange belong to the reader base.
#if __has_include("readers/MS_FILE.h")
#include "readers/MS_FILE.h"
#else
#include "app/core/standin/ReaderStandIns.h"
#endif
