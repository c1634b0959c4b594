// The MFC-shaped time values of the engine's exported overloads (header-only stand-ins): CTime, a count of
// seconds since 1970, and CTimeSpan, a signed count of seconds. Both are 64-bit as in the later MFC releases;
// callers that hand them to the engine's 32-bit LUMCTime take the low 32 bits.
#pragma once

#include <cstdint>
#include <ctime>

class CTimeSpan {
public:
    CTimeSpan() = default;
    explicit CTimeSpan(int64_t seconds) : m_seconds(seconds) {}
    int64_t GetTotalSeconds() const { return m_seconds; }
    bool operator==(const CTimeSpan& other) const { return m_seconds == other.m_seconds; }

private:
    int64_t m_seconds = 0;
};

class CTime {
public:
    CTime() = default;
    explicit CTime(int64_t seconds) : m_seconds(seconds) {}
    static CTime GetCurrentTime() { return CTime(static_cast<int64_t>(std::time(nullptr))); }
    int64_t GetTime() const { return m_seconds; }
    CTimeSpan operator-(const CTime& other) const { return CTimeSpan(m_seconds - other.m_seconds); }
    bool operator==(const CTime& other) const { return m_seconds == other.m_seconds; }

private:
    int64_t m_seconds = 0;
};
