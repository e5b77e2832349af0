#pragma once
// Scoped locks on a caller-owned section. The section is re-entrant, as the chain's code
// takes it again on the same thread (a locked operation calling another locked one).
#include <mutex>

#include "mervane/Export.h"

using ABCriticalSection = std::recursive_mutex;

/// Enters the section at construction (waits); leaves it once, at Release or destruction.
class MERVANE_API ABLock {
public:
    explicit ABLock(ABCriticalSection& section);
    ~ABLock();
    ABLock(const ABLock&) = delete;
    ABLock& operator=(const ABLock&) = delete;
    void Release();

private:
    ABCriticalSection& m_section;
    bool m_released = false;
};

/// One attempt to enter the section without waiting; leaves it only when that succeeded.
class MERVANE_API ABTryLock {
public:
    explicit ABTryLock(ABCriticalSection& section);
    ~ABTryLock();
    ABTryLock(const ABTryLock&) = delete;
    /// Both objects then hold the same acquisition: the caller lets only one release it.
    ABTryLock& operator=(const ABTryLock& other);
    explicit operator bool() const { return m_acquired; }
    void Release();

private:
    ABCriticalSection* m_section;
    bool m_acquired = false;
};
