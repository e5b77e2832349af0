#pragma once
// Tracfold is built with hidden visibility: only what a header marks TRACFOLD_API is exported.
#define TRACFOLD_API __attribute__((visibility("default")))
