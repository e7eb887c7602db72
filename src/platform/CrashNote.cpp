/*
 * Writes a short text note when one of five fatal signals arrives, and lists those notes later.
 * The install step fills static buffers with the folder, heading and start time; the signal
 * handler only reads them, names a file after the time and process id, writes it and raises the
 * signal again. Listing takes the crash time back out of the file name, so the code that writes
 * names and the code that reads them must agree on the format.
 */
#include "platform/CrashNote.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <ctime>
#include <system_error>

#include "platform/Paths.h"

namespace pelorin {

namespace fs = std::filesystem;

namespace {

// Everything the handler needs is ready before a crash: it only formats
// numbers and writes.
char gFolder[1024];
// Static storage starts as zeros and install copies at most one byte less than the size, so these
// texts stay terminated even when they are cut.
char gHeading[1024];
char gStarted[64];
// Turns true once, in the first install that finds a usable folder. After that the buffers are not
// written again.
std::atomic<bool> gInstalled{false};
constexpr std::array<int, 5> kSignals{SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

const char* signalName(int signal) {
    switch (signal) {
    case SIGSEGV: return "SIGSEGV (segment violation)";
    case SIGBUS: return "SIGBUS (bus error)";
    case SIGILL: return "SIGILL (illegal instruction)";
    case SIGFPE: return "SIGFPE (arithmetic fault)";
    case SIGABRT: return "SIGABRT (abort)";
    default: return "a fatal signal";
    }
}

// Decimal digits of `value` into `out` (at least 21 bytes); returns the end.
char* appendNumber(char* out, long long value) {
    char digits[24];
    int n = 0;
    unsigned long long v = value < 0 ? static_cast<unsigned long long>(-value) : static_cast<unsigned long long>(value);
    // Runs at least once so that 0 gives "0". Digits come lowest first, 507 as 7, 0, 5, and are
    // copied out backwards.
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0 && n < 22);
    if (value < 0) *out++ = '-';
    while (n > 0) *out++ = digits[--n];
    *out = '\0';
    return out;
}

// "YYYY-MM-DD HH:MM:SS UTC" for seconds since 1970, without the C
// library's time functions (not safe inside a signal handler).
void formatUTC(char* out, long long seconds) {
    long long days = seconds / 86400;
    long long rest = seconds % 86400;
    // Counts from 1 March of year 0 instead of 1970, which puts the leap day at the end of a year.
    // For seconds = 0 this gives era 4, yearOfEra 369 and dayOfYear 306, which the lines below
    // turn into 1970-01-01.
    days += 719468;
    const long long era = days / 146097;
    const long long dayOfEra = days - era * 146097;
    const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months count from March as 0, and five of them in a row span 153 days. Indexes 10 and 11 are
    // January and February, which belong to the next calendar year.
    const long long monthIndex = (5 * dayOfYear + 2) / 153;
    const long long day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    const long long month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    const long long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    const long long fields[6] = {year, month, day, rest / 3600, rest / 60 % 60, rest % 60};
    const char separators[6] = {'-', '-', ' ', ':', ':', ' '};
    for (int i = 0; i < 6; ++i) {
        // Pads to two digits; the year comes first and is not padded.
        if (i > 0 && fields[i] < 10) *out++ = '0';
        out = appendNumber(out, fields[i]);
        *out++ = separators[i];
    }
    out[0] = 'U';
    out[1] = 'T';
    out[2] = 'C';
    out[3] = '\0';
}

// Stops one byte before `end` to leave room for the terminator, cutting longer text. The result
// points at that terminator, so the next append continues there.
char* appendText(char* out, const char* end, const char* text) {
    while (*text && out < end - 1) *out++ = *text++;
    *out = '\0';
    return out;
}

void writeText(int fd, const char* text) {
    std::size_t left = std::strlen(text);
    while (left > 0) {
        // A write may take only part of the text, so the rest is tried again. An error drops what
        // is left, as there is nobody to tell.
        const ssize_t n = ::write(fd, text, left);
        if (n <= 0) return;
        text += n;
        left -= static_cast<std::size_t>(n);
    }
}

void onCrash(int signal, siginfo_t*, void*) {
    const long long now = static_cast<long long>(::time(nullptr));
    // appendNumber checks no bounds. The folder text has at most 1023 characters, so the time,
    // process id and fixed parts still fit.
    char path[1200];
    char* end = path + sizeof path;
    char* at = appendText(path, end, gFolder);
    at = appendText(at, end, "/crash-");
    at = appendNumber(at, now);
    at = appendText(at, end, "-");
    appendNumber(at, static_cast<long long>(::getpid()));
    appendText(path + std::strlen(path), end, ".txt");
    // O_EXCL refuses a name that exists, so an earlier note is not overwritten. If the file cannot
    // be opened, the note is skipped but the signal is still raised.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        char number[48];
        writeText(fd, gHeading);
        writeText(fd, "\nStarted: ");
        writeText(fd, gStarted);
        writeText(fd, "\nCrashed: ");
        formatUTC(number, now);
        writeText(fd, number);
        writeText(fd, "\nSignal: ");
        writeText(fd, signalName(signal));
        writeText(fd, "\n\nStack of the thread that crashed:\n");
        void* frames[64];
        const int count = ::backtrace(frames, 64);
        ::backtrace_symbols_fd(frames, count, fd);
        ::close(fd);
    }
    // Ends as it would have without us.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

}  // namespace

fs::path CrashNote::defaultFolder() { return applicationSupportDirectoryPath() / "CrashReports"; }

bool CrashNote::install(const fs::path& folder, const std::string& heading) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    // Decides the result in place of create_directories, whose error is ignored. A plain file at
    // this path gives false.
    if (!fs::is_directory(folder, ec)) return false;
    ::chmod(folder.c_str(), 0700);
    // Test and set in one step, so two threads cannot both fill the buffers. It comes after the
    // folder check so that a failed install can be tried again.
    if (gInstalled.exchange(true)) return true;
    const std::string folderText = folder.string();
    std::strncpy(gFolder, folderText.c_str(), sizeof gFolder - 1);
    std::strncpy(gHeading, heading.c_str(), sizeof gHeading - 1);
    const std::time_t started = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&started, &utc);
    std::strftime(gStarted, sizeof gStarted, "%Y-%m-%d %H:%M:%S UTC", &utc);
    // The stack walker loads what it needs now, not inside the handler.
    void* warmUp[2];
    ::backtrace(warmUp, 2);
    // A stack of its own, so that an overflowed stack can still be noted.
    static std::array<char, std::size_t{64} * 1024> alternateStack;
    // The memory is static because the system keeps using it after install returns. An alternate
    // stack belongs to the thread that sets it, here the one calling install.
    stack_t stack{};
    stack.ss_sp = alternateStack.data();
    stack.ss_size = alternateStack.size();
    ::sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_sigaction = &onCrash;
    // SA_RESETHAND restores the default action on entry, so the same fault inside the handler ends
    // the process instead of looping. SA_ONSTACK selects the alternate stack.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signal : kSignals) ::sigaction(signal, &action, nullptr);
    return true;
}

std::vector<fs::path> CrashNote::notesSince(const fs::path& folder, long long since) {
    std::vector<std::pair<long long, fs::path>> found;
    std::error_code ec;
    // The error_code forms do not throw: a missing folder gives an empty list, and a read error
    // ends the loop with what was found so far.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Eleven is "crash-", ".txt" and at least one character between them.
        if (name.rfind("crash-", 0) != 0 || name.size() < 11 || name.substr(name.size() - 4) != ".txt") continue;
        if (!it->is_regular_file(ec)) continue;
        long long time = 0;
        try {
            // Reading stops at the first character that is not a digit, so "crash-300-8.txt" gives
            // 300. "crash-notes.txt" throws and is skipped.
            time = std::stoll(name.substr(6));
        } catch (const std::exception&) {
            continue;
        }
        // A note stamped exactly `since` is included.
        if (time >= since) found.emplace_back(time, it->path());
    }
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<fs::path> paths;
    paths.reserve(found.size());
    for (auto& [time, path] : found) paths.push_back(std::move(path));
    return paths;
}

std::vector<fs::path> CrashNote::notes(const fs::path& folder) { return notesSince(folder, 0); }

}  // namespace pelorin
