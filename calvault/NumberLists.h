#pragma once
// The texts of number lists in the records' XML forms: values one blank apart.
#include <cstdint>
#include <string>
#include <vector>

#include "calvault/Export.h"

namespace CALVAULT {

/// Unsigned decimals one blank apart; an empty list gives an empty text.
CALVAULT_API std::wstring CvtIdList(const std::vector<std::uint32_t>& ids);
/// Empties `ids`, then appends the numbers of `text` up to the first word that is not one.
CALVAULT_API void CvtIdList(const std::wstring& text, std::vector<std::uint32_t>& ids);
/// Doubles with 6 significant digits one blank apart (1521.971476 gives 1521.97).
CALVAULT_API std::wstring CvtDoubleList(const std::vector<double>& values);
/// As the id list, reading doubles.
CALVAULT_API void CvtDoubleList(const std::wstring& text, std::vector<double>& values);

}  // namespace CALVAULT
