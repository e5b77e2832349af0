/*
 * Gives number lists their text form and back by passing each call to the shared list templates in
 * detail, so ids and doubles follow one format.
 */
#include "calvault/NumberLists.h"

#include "calvault/RecordIO.h"

namespace CALVAULT {

std::wstring CvtIdList(const std::vector<std::uint32_t>& ids) { return detail::ListText(ids); }
void CvtIdList(const std::wstring& text, std::vector<std::uint32_t>& ids) { detail::ParseList(text, ids); }
std::wstring CvtDoubleList(const std::vector<double>& values) { return detail::ListText(values); }
void CvtDoubleList(const std::wstring& text, std::vector<double>& values) { detail::ParseList(text, values); }

}  // namespace CALVAULT
