#pragma once
// Internal to Calvault: what both back ends of the data-file facade share. The queries over the
// method map behave the same for container and legacy files; records are decoded from one
// object's bytes in memory, without copying them into a stream first.
#include <cstdint>
#include <map>
#include <span>
#include <streambuf>
#include <vector>

#include "calvault/Method.h"

namespace CALVAULT::detail {

using MethodMap = std::map<std::uint32_t, Method>;

/// `Method::QICIds` of the method with the smallest id; empty without methods.
std::vector<std::uint32_t> QICIds(const MethodMap& methods);
/// "Invalid MethodId." when absent.
const Method& QMethod(const MethodMap& methods, std::uint32_t methodId);
/// The period in the first method (by ascending id) that holds it; "Invalid TimePeriodId." when none does.
const TimePeriod& QTimePeriod(const MethodMap& methods, std::uint32_t periodId);
/// The tune in the first method (by ascending id) that holds it; "Invalid TuneId." when none does.
const Tune& QTune(const MethodMap& methods, std::uint32_t tuneId);
/// Tunes of all methods together.
int QNTunes(const MethodMap& methods);

/// A read-only, seekable stream buffer over bytes the caller keeps alive, so the record readers
/// can tell how much is left (and refuse counts larger than that) as they do on a file.
class ByteSpanBuf : public std::streambuf {
public:
    explicit ByteSpanBuf(std::span<const char> bytes);

protected:
    pos_type seekoff(off_type offset, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override;
};

}  // namespace CALVAULT::detail
