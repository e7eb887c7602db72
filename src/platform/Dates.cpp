/*
 * Converts dates to and from Unix seconds, system clock time points and ISO 8601 text, with Unix
 * seconds as the common middle form. Text goes through two calendar helpers that undo each other
 * and work on whole days, so the C library's time functions and the local time zone play no part.
 * Division is made to round down where a value can be negative, which keeps times before 1970
 * right.
 */
#include "platform/Dates.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace pelorin {

namespace {

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // January and February count as the last months of the year before, which puts the leap day at
    // the end of a year.
    y -= m <= 2;
    // Integer division rounds toward zero, so negative years are shifted first: year -1 belongs to
    // era -1, not 0.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Months run from March as 0 to February as 11. Adding -3 to an unsigned value wraps around to
    // the intended m - 3.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 2001-01-01 becomes year 2000 with doy 306, so era 5 and doe 306: 730485 + 306 - 719468 =
    // 11323 days.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The inverse of daysFromCivil, with the same year starting in March.
void civilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days before dividing. Day 1460 is the leap day ending year 3: (1460 - 1)
    // / 365 is 3, where 1460 / 365 would give 4.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

// Needs exactly `count` digits, with no sign or space, and checks the length before reading. After
// a failure `out` may hold part of the number.
bool digits(std::string_view s, std::size_t pos, std::size_t count, int& out) {
    if (pos + count > s.size()) return false;
    out = 0;
    for (std::size_t i = 0; i < count; ++i) {
        char c = s[pos + i];
        if (c < '0' || c > '9') return false;
        out = out * 10 + (c - '0');
    }
    return true;
}

}  // namespace

Date dateFromUnixSeconds(double secondsSince1970) {
    return Date{secondsSince1970 - kSecondsFrom1970To2001};
}

double unixSecondsFromDate(Date date) { return date.secondsSinceReferenceDate + kSecondsFrom1970To2001; }

Date dateFromTimePoint(std::chrono::system_clock::time_point timePoint) {
    using namespace std::chrono;
    double seconds = duration_cast<duration<double>>(timePoint.time_since_epoch()).count();
    return dateFromUnixSeconds(seconds);
}

std::chrono::system_clock::time_point timePointFromDate(Date date) {
    using namespace std::chrono;
    auto since = duration<double>(unixSecondsFromDate(date));
    return system_clock::time_point(duration_cast<system_clock::duration>(since));
}

Date dateNow() { return dateFromTimePoint(std::chrono::system_clock::now()); }

std::string iso8601String(Date date, bool withMilliseconds) {
    double unix = unixSecondsFromDate(date);
    // Rounds to the nearest millisecond, since a double rarely holds a decimal fraction exactly.
    std::int64_t millis = static_cast<std::int64_t>(std::floor(unix * 1000.0 + 0.5));
    // Whole seconds are rounded down instead, so 59.9996 stays 59 and does not move into the next
    // minute.
    if (!withMilliseconds) millis = static_cast<std::int64_t>(std::floor(unix)) * 1000;
    // Rounds down for negative values too: -500 ms gives second -1 and ms 500. The day is found
    // the same way, so second -1 is day -1 at 23:59:59.
    std::int64_t seconds = millis >= 0 ? millis / 1000 : -((-millis + 999) / 1000);
    int ms = static_cast<int>(millis - seconds * 1000);
    std::int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    std::int64_t secondOfDay = seconds - days * 86400;
    std::int64_t y;
    unsigned m, d;
    civilFromDays(days, y, m, d);
    char buffer[64];
    int hh = static_cast<int>(secondOfDay / 3600), mm = static_cast<int>(secondOfDay / 60 % 60),
        ss = static_cast<int>(secondOfDay % 60);
    if (withMilliseconds)
        std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02uT%02d:%02d:%02d.%03dZ",
                      static_cast<long long>(y), m, d, hh, mm, ss, ms);
    else
        std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02uT%02d:%02d:%02dZ",
                      static_cast<long long>(y), m, d, hh, mm, ss);
    return buffer;
}

std::optional<Date> dateFromISO8601(std::string_view s) {
    int year, month, day, hour, minute, second;
    // The order matters: the length test comes before the first separator is indexed, and || stops
    // at the first failure.
    if (!digits(s, 0, 4, year) || s.size() < 19 || s[4] != '-' || !digits(s, 5, 2, month) ||
        s[7] != '-' || !digits(s, 8, 2, day) || (s[10] != 'T' && s[10] != 't' && s[10] != ' ') ||
        !digits(s, 11, 2, hour) || s[13] != ':' || !digits(s, 14, 2, minute) || s[16] != ':' ||
        !digits(s, 17, 2, second))
        return std::nullopt;
    // Second 60 is let through for leap seconds and counts as the first second of the next minute.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    std::size_t pos = 19;
    double fraction = 0;
    if (pos < s.size() && s[pos] == '.') {
        ++pos;
        double scale = 0.1;
        std::size_t start = pos;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
            fraction += (s[pos] - '0') * scale;
            scale /= 10;
            ++pos;
        }
        // A point must be followed by at least one digit; there may be any number of them.
        if (pos == start) return std::nullopt;
    }
    int offsetSeconds = 0;
    if (pos < s.size() && (s[pos] == 'Z' || s[pos] == 'z')) {
        ++pos;
    } else if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
        int sign = s[pos] == '-' ? -1 : 1;
        ++pos;
        int oh, om;
        if (!digits(s, pos, 2, oh)) return std::nullopt;
        pos += 2;
        if (pos < s.size() && s[pos] == ':') ++pos;
        if (!digits(s, pos, 2, om)) return std::nullopt;
        pos += 2;
        if (oh > 23 || om > 59) return std::nullopt;
        offsetSeconds = sign * (oh * 3600 + om * 60);
    } else {
        // A time without a zone is refused, not taken as local or UTC.
        return std::nullopt;
    }
    if (pos != s.size()) return std::nullopt;
    std::int64_t days = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    // The offset is how far local time is ahead of UTC, so it is subtracted: 01:00:00+01:00 is
    // midnight UTC. Whole seconds are added as integers before the fraction joins them.
    double unix = static_cast<double>(days * 86400 + std::int64_t{hour} * 3600 + std::int64_t{minute} * 60 + second) + fraction -
                  offsetSeconds;
    return dateFromUnixSeconds(unix);
}

}  // namespace pelorin
