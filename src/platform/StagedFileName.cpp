/*
 * Builds, recognises and cleans up the temporary names of files being written. Recognition works
 * from the back of the name: writerOf() checks the whole shape and yields the process id, and
 * outputNameOf() and isLeftOver() rely on that check before they go further. withOutputNames()
 * finds candidates in free text and lets outputNameOf() decide on each, while removeLeftOvers()
 * applies isLeftOver() to a folder tree.
 */
#include "platform/StagedFileName.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <system_error>

namespace pelorin {

namespace fs = std::filesystem;

namespace {

bool isNumber(std::string_view text) {
    // The limit of ten digits keeps the number within a 64-bit long for the std::stol call in
    // writerOf().
    return !text.empty() && text.size() <= 10 && text.find_first_not_of("0123456789") == std::string_view::npos;
}

bool isExtension(std::string_view text) {
    // "" or "." + letters and digits.
    if (text.empty()) return true;
    // A dot and 1 to 15 characters. A second dot is refused, which is why callers take ".map" off
    // first.
    if (text.size() < 2 || text.size() > 16 || text.front() != '.') return false;
    for (char c : text.substr(1))
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

}  // namespace

std::string StagedFileName::newSuffix(std::string_view extension) {
    static std::atomic<unsigned> counter{0};
    return "." + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)) + std::string(marker) +
           std::string(extension);
}

// Takes the name apart from its end, since the output's own name may hold dots and dashes. In
// ".main.css.4021-7.pelorin-tmp.css" the marker is at 16, the last dash before it at 14 and the
// last dot before that at 9, which leaves "4021" as the id.
std::optional<long> StagedFileName::writerOf(std::string_view name) {
    if (name.size() < 2 || name.front() != '.') return std::nullopt;
    if (name.ends_with(".map")) name.remove_suffix(4);
    const std::size_t at = name.rfind(marker);
    if (at == std::string_view::npos || !isExtension(name.substr(at + marker.size()))) return std::nullopt;
    const std::string_view before = name.substr(0, at);  // "." + output + "." + pid + "-" + n
    const std::size_t dash = before.rfind('-');
    if (dash == std::string_view::npos || !isNumber(before.substr(dash + 1))) return std::nullopt;
    const std::size_t dot = before.rfind('.', dash);
    // A dot at index 0 or 1 would leave no output name between the leading dot and the id.
    if (dot == std::string_view::npos || dot < 2 || !isNumber(before.substr(dot + 1, dash - dot - 1)))
        return std::nullopt;
    const long pid = std::stol(std::string(before.substr(dot + 1, dash - dot - 1)));
    return pid > 0 ? std::optional<long>(pid) : std::nullopt;
}

std::optional<std::string> StagedFileName::outputNameOf(std::string_view name) {
    // After this check the searches below can't fail, so their results are used without tests.
    if (!writerOf(name)) return std::nullopt;
    const bool map = name.ends_with(".map");
    if (map) name.remove_suffix(4);
    const std::string_view before = name.substr(0, name.rfind(marker));  // "." + output + "." + pid + "-" + n
    const std::size_t dot = before.rfind('.', before.rfind('-'));
    // With the dot at 9, this takes the 8 characters from index 1, "main.css".
    return std::string(before.substr(1, dot - 1)) + (map ? ".map" : "");
}

std::string StagedFileName::withOutputNames(std::string_view text) {
    std::string out;
    // Everything before this index has already been written to `out`, either as it was or
    // replaced; the text from here on is still to be copied.
    std::size_t copied = 0;
    for (std::size_t at = text.find(marker); at != std::string_view::npos; at = text.find(marker, at + 1)) {
        if (at < copied) continue;
        // The name begins after the last "/" of its line, or after white
        // space or a quote when it stands alone.
        const std::size_t lineStart = [&] {
            const std::size_t newline = text.rfind('\n', at);
            return newline == std::string_view::npos ? 0 : newline + 1;
        }();
        std::size_t start = text.find_last_of('/', at);
        if (start == std::string_view::npos || start < lineStart) {
            start = text.find_last_of(" \t\"'`(<[", at);
            if (start == std::string_view::npos || start < lineStart) start = lineStart;
            else ++start;
        } else {
            ++start;
        }
        // A name that begins inside text already written out would be copied twice.
        if (start < copied) continue;
        // The longest ending that makes a staged name: an extension, then ".map".
        std::size_t end = at + marker.size();
        std::vector<std::size_t> ends{end};
        if (end < text.size() && text[end] == '.') {
            std::size_t extensionEnd = end + 1;
            while (extensionEnd < text.size() && std::isalnum(static_cast<unsigned char>(text[extensionEnd])))
                ++extensionEnd;
            // A dot with nothing alphanumeric after it, such as the full stop of a sentence, isn't
            // part of the name.
            if (extensionEnd > end + 1) ends.push_back(extensionEnd);
        }
        // `count` is taken before the list grows, so ".map" is added at most once to each original
        // ending. For "….pelorin-tmp.css.map" the endings are after the marker, after ".css" and
        // after ".css.map".
        for (std::size_t i = 0, count = ends.size(); i < count; ++i)
            if (text.substr(ends[i]).starts_with(".map")) ends.push_back(ends[i] + 4);
        std::sort(ends.begin(), ends.end(), std::greater<>());
        // Longest first, so ".css.map" isn't cut short. When an ending is refused, for instance
        // for an extension of over 15 characters, a shorter one is tried; if none fits, the text
        // stays as it is.
        for (std::size_t candidate : ends) {
            const std::optional<std::string> name = outputNameOf(text.substr(start, candidate - start));
            if (!name) continue;
            out.append(text.substr(copied, start - copied));
            out += *name;
            copied = candidate;
            break;
        }
    }
    out.append(text.substr(copied));
    return out;
}

bool StagedFileName::isLeftOver(std::string_view name) {
    const std::optional<long> pid = writerOf(name);
    if (!pid || *pid == ::getpid()) return false;
    // Signal 0 sends nothing and only asks whether the process exists. Other errors, such as EPERM
    // for another user's process, mean that the id is in use, so the file is kept.
    return ::kill(static_cast<pid_t>(*pid), 0) != 0 && errno == ESRCH;
}

std::vector<fs::path> StagedFileName::removeLeftOvers(const fs::path& folder,
                                                      const std::function<bool(const fs::path&)>& alsoLeftOver) {
    std::vector<fs::path> removed;
    // Errors of the walk itself end the loop, and the paths removed so far are still returned.
    // Errors on a single entry go to variables of their own, so they only skip that entry.
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    for (const fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code status;
        // Looks at the link rather than its target, so a symbolic link is neither a directory nor
        // a regular file here and is left alone.
        const fs::file_status kind = it->symlink_status(status);
        if (status) continue;
        if (fs::is_directory(kind)) {
            if (name == ".git" || name == "node_modules") it.disable_recursion_pending();
            continue;
        }
        if (!fs::is_regular_file(kind) || !(isLeftOver(name) || (alsoLeftOver && alsoLeftOver(it->path())))) continue;
        std::error_code gone;
        // A file that couldn't be removed is left out of the result without stopping the walk.
        if (fs::remove(it->path(), gone)) removed.push_back(it->path());
    }
    return removed;
}

}  // namespace pelorin
