/*
 * Keeps a bounded position and turns it into percent text. Advance stores the wrapped position but
 * formats the unwrapped one, and PercentFor does that arithmetic for any bounds.
 */
#include "app/core/ProgressBar.h"

#include "platform/Text.h"

void ProgressBar::SetBarRange(int lower, int upper) {
    m_lower = lower;
    m_upper = upper;
}

void ProgressBar::SetBarStep(int step) { m_step = step; }

int ProgressBar::Advance() {
    const int previous = m_position;
    // Added in 64 bits, so a position near the int limit cannot overflow before it is compared
    // with the bounds.
    long long next = static_cast<long long>(m_position) + m_step;
    if (next > m_upper) next = m_lower;
    if (next < m_lower) next = m_upper;
    m_position = static_cast<int>(next);
    ShowPercentText(static_cast<int>(static_cast<long long>(previous) + m_step));
    return previous;
}

bool ProgressBar::ShowPercentText(int position) {
    std::string text = PercentFor(m_lower, m_upper, position);
    if (text == m_text) return false;
    m_text = std::move(text);
    return true;
}

bool ProgressBar::TakeCancelRequest() {
    const bool was = m_cancel;
    m_cancel = false;
    return was;
}

std::string ProgressBar::PercentFor(int lower, int upper, int position) {
    long long percent = 0;
    if (upper > lower) {
        percent = (static_cast<long long>(position) - lower) * 100 / (static_cast<long long>(upper) - lower);
        // Exactly 100 is kept, since the remainder would turn a full bar into 0%; 250 in a range 0
        // to 200 gives 125 and reads 25%.
        if (percent != 100) percent %= 100;
    } else {
        // An empty range has nothing to divide: it is either not begun or done.
        percent = position >= upper ? 100 : 0;
    }
    return platform::cformat("%lld%c", percent, '%');
}
