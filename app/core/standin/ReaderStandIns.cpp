/*
 * Defines the shared mass range only when the reader header is absent.
 */
#include "app/core/PeakRecord.h"

#if !__has_include("readers/MS_FILE.h")
SpectrumMassRange TheSpectrumMassRange;
#endif
