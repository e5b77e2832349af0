#pragma once
// The instrument maker's 32-bit enumerations, which its legacy raw-data library and the repository's
// records share. The repository gives POLARITY and DATA_DENSITY no meaning of its own: it copies,
// stores, compares and writes them as numbers, so any 32-bit value is valid.
#include <cstdint>

enum POLARITY : std::int32_t {};
enum DATA_DENSITY : std::int32_t {};

/// End-plate heater level; texts "Off" (0), "Medium" (1), "High" (3), "Auto" (4).
enum TEMP_LEVELS_FW : std::int32_t {};

/// Storage method of a spectrum's amplitudes; the enumerator names are also their texts.
enum COMPRESS_METHOD : std::int32_t {
    _4ByteBin = 0,
    _4ByteLHZ = 1,
    _4ByteCrusher = 2,
    _3ByteLHZ = 3,
    _3ByteBin = 4,
    _8ByteBin = 5,
};
