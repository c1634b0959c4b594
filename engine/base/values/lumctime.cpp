// LUMCTime over the C library's time calls. The local-time views refuse times outside 0..2147483647,
// where the original's C library gave no local time, so no caller sees a value that was never made.
#include "lumctime.h"

#include <climits>
#include <ctime>
#include <istream>
#include <ostream>

namespace {

// strftime buffer of the original: at most 255 bytes of text and the NUL.
constexpr std::size_t kFormatBufferSize = 256;

// The local time of `seconds`, false outside the range the views accept.
bool LocalTime(std::int32_t seconds, std::tm& local) {
    if (seconds < 0) {
        return false;
    }
    const std::time_t value = seconds;
    return localtime_r(&value, &local) != nullptr;
}

} // namespace

LUMCTime::LUMCTime() : m_time(0) {}
LUMCTime::LUMCTime(std::int32_t seconds) : m_time(seconds) {}

LUMCTime::LUMCTime(int year, int month, int day, int hour, int minute, int second, int /*daylight*/) {
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = 0;
    const std::time_t value = std::mktime(&local);
    m_time = (value == static_cast<std::time_t>(-1) || value < INT32_MIN || value > INT32_MAX)
                 ? -1
                 : static_cast<std::int32_t>(value);
}

LUMCTime& LUMCTime::operator=(const LUMCTime& other) {
    m_time = other.m_time;
    return *this;
}

LUMCTime LUMCTime::GetTickCount() {
    return LUMCTime(static_cast<std::int32_t>(std::time(nullptr)));
}

std::int32_t LUMCTime::GetTime() const {
    return m_time;
}

int LUMCTime::operator>(const LUMCTime& other) const {
    return m_time > other.m_time ? 1 : 0;
}
int LUMCTime::operator<(const LUMCTime& other) const {
    return m_time < other.m_time ? 1 : 0;
}

LUMCString LUMCTime::Format(const LUMCString& format) const {
    std::tm local{};
    if (!LocalTime(m_time, local)) {
        return LUMCString();
    }
    char text[kFormatBufferSize];
    // 0 means "did not fit" (or an empty result): the buffer's contents are then not looked at.
    const std::size_t length = std::strftime(text, sizeof text, format, &local);
    return LUMCString(std::string(text, length));
}

int LUMCTime::GetMonth() const {
    std::tm local{};
    return LocalTime(m_time, local) ? local.tm_mon + 1 : 0;
}

int LUMCTime::GetYear() const {
    std::tm local{};
    return LocalTime(m_time, local) ? local.tm_year + 1900 : 0;
}

std::ostream& operator<<(std::ostream& out, const LUMCTime& time) {
    const std::string text = std::to_string(time.GetTime());
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.put('\0');
    return out;
}

std::istream& operator>>(std::istream& in, LUMCTime& time) {
    std::int32_t seconds = 0;
    char separator = 0;
    if (in >> seconds) {
        time = LUMCTime(seconds);
        in >> separator;
    }
    return in;
}
