// The library's recursive lock for shared data, and its scoped guard.
#pragma once

#include <mutex>

class CMutexLock {
public:
    CMutexLock() = default;
    virtual ~CMutexLock() = default;
    CMutexLock(const CMutexLock&) = delete;
    CMutexLock& operator=(const CMutexLock&) = delete;

    void Lock() { m_mutex.lock(); }
    void Unlock() { m_mutex.unlock(); }

private:
    std::recursive_mutex m_mutex;
};

// Locks on construction and unlocks on destruction; a null lock is ignored.
class CAutoLock {
public:
    explicit CAutoLock(CMutexLock* pLock) : m_pLock(pLock) {
        if (m_pLock != nullptr) m_pLock->Lock();
    }
    virtual ~CAutoLock() {
        if (m_pLock != nullptr) {
            m_pLock->Unlock();
            m_pLock = nullptr;
        }
    }
    CAutoLock(const CAutoLock&) = delete;
    CAutoLock& operator=(const CAutoLock&) = delete;

private:
    CMutexLock* m_pLock;
};
