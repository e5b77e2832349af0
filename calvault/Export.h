#pragma once
// Calvault is built with hidden visibility: only what a header marks CALVAULT_API is exported.
// Exception classes are marked too, so a handler in another library catches them by type.
#define CALVAULT_API __attribute__((visibility("default")))
