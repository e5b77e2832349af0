#pragma once
// Numbrook is built with hidden visibility: only what a header marks NUMBROOK_API is exported.
#define NUMBROOK_API __attribute__((visibility("default")))
