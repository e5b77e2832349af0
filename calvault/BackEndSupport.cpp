/*
 * Answers queries over the ordered method map and gives record decoders a seekable stream view of
 * bytes already in memory. Lookups by id hand back references into the map, so a result lives no
 * longer than its entry, and a miss throws through ThrowMessage. The stream buffer owns nothing
 * and keeps its position in the get area, which both seek functions move.
 */
#include "calvault/BackEndSupport.h"

#include <limits>

#include "calvault/CalvaultStrings.h"

namespace CALVAULT::detail {

std::vector<std::uint32_t> QICIds(const MethodMap& methods) {
    return methods.empty() ? std::vector<std::uint32_t> {} : methods.begin()->second.QICIds();
}

const Method& QMethod(const MethodMap& methods, std::uint32_t methodId) {
    const auto found = methods.find(methodId);
    if (found == methods.end()) ThrowMessage(kInvalidMethodId);
    return found->second;
}

const TimePeriod& QTimePeriod(const MethodMap& methods, std::uint32_t periodId) {
    for (const auto& [id, method] : methods) {
        const auto& periods = method.QTimePeriodMap();
        if (const auto found = periods.find(periodId); found != periods.end()) return found->second;
    }
    ThrowMessage(kInvalidTimePeriodId);
}

const Tune& QTune(const MethodMap& methods, std::uint32_t tuneId) {
    for (const auto& [id, method] : methods) {
        const auto& tunes = method.QTuneMap();
        if (const auto found = tunes.find(tuneId); found != tunes.end()) return found->second;
    }
    ThrowMessage(kInvalidTuneId);
}

int QNTunes(const MethodMap& methods) {
    std::size_t count = 0;
    for (const auto& entry : methods) count += entry.second.QTuneMap().size();
    // An int answers; no file holds that many tunes, but the count must not wrap.
    return count > static_cast<std::size_t>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                               : static_cast<int>(count);
}

ByteSpanBuf::ByteSpanBuf(std::span<const char> bytes) {
    // The get area is only read: std::streambuf asks for non-const pointers.
    char* begin = const_cast<char*>(bytes.data());
    // The whole span becomes the get area at once, so there is nothing to refill: reading past the
    // last byte is end of file.
    setg(begin, begin, begin + bytes.size());
}

ByteSpanBuf::pos_type ByteSpanBuf::seekoff(off_type offset, std::ios_base::seekdir dir, std::ios_base::openmode which) {
    if (!(which & std::ios_base::in)) return pos_type(off_type(-1));
    off_type base = 0;
    // A tell arrives here as offset 0 from cur and gets back the distance already read.
    if (dir == std::ios_base::cur) base = gptr() - eback();
    else if (dir == std::ios_base::end) base = egptr() - eback();
    const off_type target = base + offset;
    // The end itself is a valid target: with 10 bytes, 10 is accepted, while 11 and -1 fail and
    // leave the position where it was.
    if (target < 0 || target > egptr() - eback()) return pos_type(off_type(-1));
    setg(eback(), eback() + target, egptr());
    return pos_type(target);
}

ByteSpanBuf::pos_type ByteSpanBuf::seekpos(pos_type position, std::ios_base::openmode which) {
    return seekoff(off_type(position), std::ios_base::beg, which);
}

}  // namespace CALVAULT::detail
