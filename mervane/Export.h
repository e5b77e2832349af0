#pragma once
// Mervane is built with hidden visibility: only what a header marks MERVANE_API is exported, so
// the libraries of the TOF chain link against a small, deliberate interface.
#define MERVANE_API __attribute__((visibility("default")))
