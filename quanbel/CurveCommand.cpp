/*
 * Keeps a curve's status word and data id and moves them through an archive behind a version word.
 * WStatus collects bits and QStatus tests them as a group; both give an argument of 0 a meaning of
 * its own.
 */
#include "quanbel/CurveCommand.h"

#include "platform/Archive.h"
#include "quanbel/ArchiveForms.h"

namespace {
constexpr std::uint32_t kCurveCommandVersion = 0;
}

CurveCommand::~CurveCommand() = default;

void CurveCommand::Serialize(platform::Archive& archive) {
    if (archive.IsLoading())
        Load(archive);
    else
        Store(archive);
}

ResultFile::RESULT_TYPE CurveCommand::QResultType() const { return ResultFile::RT_CURVE_COMMAND; }

bool CurveCommand::QStatus(std::uint32_t bits) const {
    if (bits == 0) return m_status == 0;
    // All bits must be present: a word of 0x11 tested for 0x3 leaves 0x1, so the answer is false.
    return (m_status & bits) == bits;
}

void CurveCommand::WStatus(std::uint32_t bits) {
    if (bits == 0)
        m_status = 0;
    else
        m_status |= bits;
}

bool CurveCommand::CalcLocked() const { return QStatus(STATUS_CALC_LOCK | STATUS_CHARGE_STATES); }

void CurveCommand::Load(platform::Archive& archive) {
    quanbel_detail::ReadVersion(archive, kCurveCommandVersion);
    // Read into locals so that an archive that throws midway changes neither member.
    std::uint32_t status = 0;
    std::uint32_t dataId = 0;
    archive >> status >> dataId;
    m_status = status;
    m_dataId = dataId;
}

void CurveCommand::Store(platform::Archive& archive) const {
    archive << kCurveCommandVersion << m_status << m_dataId;
}
