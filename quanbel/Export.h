#pragma once
// Quanbel is built with hidden visibility: only what a header marks QUANBEL_API is exported.
#define QUANBEL_API __attribute__((visibility("default")))
