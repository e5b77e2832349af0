#pragma once
// The state of the progress window that the window side shows: range, step, position, the percent
// text and the cancel flag. The window code binds its gauge and texts to it; loops in the domain
// talk to platform::Progress.
#include <string>

class ProgressBar {
public:
    /// Stores both bounds (the window's gauge holds each as a 16-bit value).
    void SetBarRange(int lower, int upper);
    void SetBarStep(int step);
    /// Steps the bar (past the upper bound it starts again at the lower one), updates the percent
    /// text and returns the previous position.
    int Advance();
    /// Sets the percent text for `position`; true when the text changed (the window repaints then).
    bool ShowPercentText(int position);
    /// The Cancel button (and Escape): only raises the flag.
    void OnCancel() { m_cancel = true; }
    /// Reports a raised flag once and lowers it.
    bool TakeCancelRequest();

    int Lower() const { return m_lower; }
    int Upper() const { return m_upper; }
    int Step() const { return m_step; }
    int Position() const { return m_position; }
    const std::string& PercentText() const { return m_text; }

    /// "(p - lower) x 100 / (upper - lower)" percent with "%"; a full bar is "100%", beyond it wraps.
    /// A range whose upper bound does not exceed the lower one reads "0%" before it and "100%" at its end.
    static std::string PercentFor(int lower, int upper, int position);

private:
    int m_lower = 0;
    int m_upper = 100;
    int m_step = 10;
    int m_position = 0;
    bool m_cancel = false;
    std::string m_text = " 0 %";
};
