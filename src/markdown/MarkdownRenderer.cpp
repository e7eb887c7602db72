#include "markdown/MarkdownRenderer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string_view>
#include <sstream>

#include "markdown/ZipWriter.h"
#include "platform/BeneathFolder.h"
#include "platform/PathContainment.h"
#include "platform/ReadSandbox.h"
#include "platform/RegularFile.h"

namespace pelorin {

namespace fs = std::filesystem;

namespace {

// Larger files are not taken into a text or a bundle.
constexpr std::uint64_t kMaxTakenInSize = 256ull * 1024 * 1024;

// Gives pages and books without a title of their own the file's name as the
// page title, as pandoc would, without its warning.
constexpr const char* kTitleFilter = R"(function Meta(m)
  if m.title == nil and m.pagetitle == nil then
    local name = (PANDOC_STATE.input_files[1] or ""):match("([^/]*)$"):gsub("%.[^.]*$", "")
    if name == "" or name == "-" then name = "Untitled" end
    m.pagetitle = name
  end
  return m
end
)";

struct RunResult {
    bool launched = false;
    std::string launchError;
    int status = -1;
    std::string out, err;
};

// Runs a program in `folder` with standard input from /dev/null, reading both
// outputs, kept to `sandbox`'s rules when there is one. The program dies
// with this service.
RunResult runProgram(const std::vector<std::string>& arguments, const std::string& folder,
                     const ReadSandbox* sandbox) {
    RunResult result;
    int out[2], err[2], report[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return result;
    if (::pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return result;
    }
    if (::pipe2(report, O_CLOEXEC) != 0) {
        for (int fd : {out[0], out[1], err[0], err[1]}) ::close(fd);
        return result;
    }
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);
        const int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);  // the program gets its three streams alone
        if (!folder.empty() && ::chdir(folder.c_str()) != 0) {
            const int e = errno;
            (void)!::write(report[1], &e, sizeof e);
            ::_exit(127);
        }
        // This service ignores SIGPIPE; the renderer gets the default back.
        ::signal(SIGPIPE, SIG_DFL);
        if (sandbox) {
            if (const int e = sandbox->enter(); e != 0) {
                (void)!::write(report[1], &e, sizeof e);
                ::_exit(127);
            }
        }
        ::execv(argv[0], argv.data());
        const int e = errno;
        (void)!::write(report[1], &e, sizeof e);
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    ::close(report[1]);
    if (pid < 0) {
        result.launchError = std::strerror(errno);
        for (int fd : {out[0], err[0], report[0]}) ::close(fd);
        return result;
    }
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* into[2] = {&result.out, &result.err};
    int open = 2;
    char buffer[65536];
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                into[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int failure = 0;
    const bool execFailed = ::read(report[0], &failure, sizeof failure) == sizeof failure;
    ::close(report[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (execFailed) {
        result.launchError = std::strerror(failure);
        return result;
    }
    result.launched = true;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

std::string trimmed(const std::string& text) {
    const auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return {};
    return text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
}

std::optional<std::string> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool writeFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    return static_cast<bool>(out);
}

// A private folder for one request's files, removed with them.
class Scratch {
  public:
    Scratch() {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        std::error_code ec;
        fs::path parent = runtime && *runtime && fs::is_directory(runtime, ec) ? fs::path(runtime)
                                                                               : fs::temp_directory_path(ec);
        std::string pattern = (parent / "pelorin-markdown-XXXXXX").string();
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~Scratch() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    const fs::path& path() const { return path_; }
    bool ok() const { return !path_.empty(); }

  private:
    fs::path path_;
};

// Whether `path` lies below `folder`, by their normalised texts (links
// are not followed: the write below refuses any on the way).
bool liesLexicallyBelow(const fs::path& path, const fs::path& folder) {
    return liesBelow(path.lexically_normal().native(), folder.lexically_normal().native());
}

// The temporary name beside `target` that a finished output is renamed from.
fs::path temporaryBeside(const fs::path& target) {
    return target.parent_path() / ("." + target.filename().string() + "." + std::to_string(::getpid()) + ".tmp");
}

// Puts `temporary` (a file) at `target`, keeping an existing file's mode.
bool moveInto(const fs::path& temporary, const fs::path& target, std::string& error) {
    struct stat existing {};
    if (::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
        ::chmod(temporary.c_str(), existing.st_mode & 07777);
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        error = std::strerror(errno);
        std::error_code ec;
        fs::remove_all(temporary, ec);
        return false;
    }
    return true;
}

// Puts the folder `temporary` at `target`: an earlier bundle there is set
// aside first and removed once the new one is in place.
bool moveFolderInto(const fs::path& temporary, const fs::path& target, std::string& error) {
    std::error_code ec;
    fs::path old;
    if (fs::exists(fs::symlink_status(target, ec))) {
        if (!fs::is_directory(fs::symlink_status(target, ec))) {
            error = "\"" + target.string() + "\" exists and is not a folder.";
            fs::remove_all(temporary, ec);
            return false;
        }
        old = temporaryBeside(target);
        old += ".old";
        if (::rename(target.c_str(), old.c_str()) != 0) {
            error = std::strerror(errno);
            fs::remove_all(temporary, ec);
            return false;
        }
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        error = std::strerror(errno);
        if (!old.empty()) ::rename(old.c_str(), target.c_str());
        fs::remove_all(temporary, ec);
        return false;
    }
    if (!old.empty()) fs::remove_all(old, ec);
    return true;
}

// The local images the text refers to ("![alt](path)"), as written. The
// text is scanned once, without backtracking, however long its lines.
std::vector<std::string> localImages(const std::string& text) {
    std::vector<std::string> found;
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    for (std::size_t at = text.find("!["); at != std::string::npos; at = text.find("![", at)) {
        const std::size_t close = text.find(']', at + 2);
        if (close == std::string::npos) break;
        at += 2;
        std::size_t i = close + 1;
        if (i >= text.size() || text[i] != '(') continue;
        ++i;
        while (i < text.size() && blank(text[i])) ++i;
        if (i < text.size() && text[i] == '<') ++i;
        const std::size_t start = i;
        while (i < text.size() && text[i] != ')' && text[i] != '>' && !blank(text[i])) ++i;
        if (i == start) continue;
        const std::string target = text.substr(start, i - start);
        if (target.find("://") != std::string::npos || target.starts_with("data:") || target.starts_with("#"))
            continue;
        found.push_back(target);
    }
    return found;
}

// Whether `file` exists and its real path lies inside the real folder `root`.
bool liesInside(const fs::path& file, const fs::path& root) {
    std::error_code ec;
    const fs::path real = fs::canonical(file, ec);
    if (ec) return false;
    return liesBelow(real.native(), root.native());
}

// The contents of `file` when, once opened, it is a regular file inside the
// real folder `root`: asked of the open file, so that a link put in its
// place after liesInside() was asked leads nowhere.
std::optional<std::string> readInside(const fs::path& file, const fs::path& root) {
    RegularFile::Options options;
    options.maxSize = kMaxTakenInSize;
    RegularFile opened = RegularFile::open(file, options);
    if (!opened.isOpen() || !liesInside("/proc/self/fd/" + std::to_string(opened.descriptor()), root))
        return std::nullopt;
    return opened.readAll();
}

// The real path of the folder whose files a text may take in; empty when it
// cannot be resolved, which lets nothing in.
fs::path realFolder(const fs::path& folder) {
    std::error_code ec;
    fs::path real = fs::canonical(folder, ec);
    return ec ? fs::path() : real;
}

// What pandoc may read besides the system's files: `folders`, the program
// itself, and the user's own pandoc data folders (templates a user keeps).
std::vector<std::string> readableForPandoc(std::vector<std::string> folders) {
    folders.push_back(MarkdownRenderer::pandocPath());
    const char* home = std::getenv("HOME");
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && *data == '/') folders.push_back(std::string(data) + "/pandoc");
    if (home && *home == '/') {
        folders.push_back(std::string(home) + "/.local/share/pandoc");
        folders.push_back(std::string(home) + "/.pandoc");
    }
    return folders;
}

// Kept to the rules when the kernel can keep it; otherwise pandoc is asked
// to keep its readers and writers to the files it is given, which it does
// less well (books and documents, whose parts pandoc reads from its own
// data files, then fail).
void keepToFiles(std::vector<std::string>& arguments) {
    if (!ReadSandbox::available()) arguments.push_back("--sandbox");
}

struct Bundle {
    std::vector<std::pair<std::string, std::string>> files;  // relative path, contents
};

// The TextBundle of a text: info.json, text.md and the local images it
// shows, copied into assets/ with the text pointing there.
Bundle makeBundle(std::string text, const fs::path& inputFolder, const fs::path& allowed) {
    Bundle bundle;
    bundle.files.push_back({"info.json",
                            "{\n  \"version\" : 2,\n  \"type\" : \"net.daringfireball.markdown\",\n"
                            "  \"transient\" : false,\n  \"creatorIdentifier\" : \"com.mirrowdale.Pelorin3\"\n}\n"});
    std::vector<std::pair<std::string, std::string>> assets;
    for (const std::string& reference : localImages(text)) {
        std::error_code ec;
        const fs::path source = fs::path(reference).is_absolute() ? fs::path(reference) : inputFolder / reference;
        if (!fs::is_regular_file(source, ec) || !liesInside(source, allowed)) continue;
        const auto contents = readInside(source, allowed);
        if (!contents) continue;
        std::string name = source.filename().string();
        for (int n = 2;; ++n) {
            const auto same =
                std::find_if(assets.begin(), assets.end(), [&](const auto& a) { return a.first == name; });
            if (same == assets.end()) {
                assets.push_back({name, *contents});
                break;
            }
            if (same->second == *contents) break;
            name = source.stem().string() + "-" + std::to_string(n) + source.extension().string();
        }
        const std::string from = "(" + reference, to = "(assets/" + name;
        for (auto at = text.find("](" + reference); at != std::string::npos; at = text.find("](" + reference, at)) {
            text.replace(at + 1, from.size(), to);
            at += to.size();
        }
    }
    bundle.files.push_back({"text.md", text});
    for (auto& [name, contents] : assets) bundle.files.push_back({"assets/" + name, std::move(contents)});
    return bundle;
}

// Every format number but the others' writes HTML.
bool writesHTML(int format) {
    using R = MarkdownRenderer;
    for (int other : {R::epub, R::latex, R::beamer, R::memoir, R::flatOpenDocument, R::openDocument, R::textBundle,
                      R::textPack, R::multiMarkdown})
        if (format == other) return false;
    return true;
}

// The extension "{{name.*}}" stands for in each output format.
std::string transclusionExtension(int format) {
    using R = MarkdownRenderer;
    switch (format) {
        case R::html: return "html";
        case R::epub: return "epub";
        case R::latex:
        case R::beamer:
        case R::memoir: return "tex";
        case R::flatOpenDocument: return "fodt";
        case R::openDocument: return "odt";
        case R::textBundle: return "textbundle";
        case R::textPack: return "textpack";
        default: return "txt";
    }
}

// Where the text's metadata block ends (0 when it has none): the leading
// lines of the form "Key: value" (with their indented continuations) up to
// the first blank line.
std::size_t metadataEnd(const std::string& text) {
    // "Key: value": a letter or digit, then letters, digits, spaces, "_" or
    // "-" up to the colon.
    const auto isKey = [](const std::string& line) {
        const auto alnum = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
        if (line.empty() || !alnum(line[0])) return false;
        for (std::size_t i = 1; i < line.size(); ++i) {
            if (line[i] == ':') return true;
            if (!alnum(line[i]) && line[i] != ' ' && line[i] != '_' && line[i] != '-') return false;
        }
        return false;
    };
    std::size_t at = 0;
    bool any = false;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        const std::size_t next = end == std::string::npos ? text.size() : end + 1;
        if (trimmed(line).empty()) return any ? next : 0;
        const bool continuation = any && (line[0] == ' ' || line[0] == '\t');
        if (!continuation && !isKey(line)) return 0;
        any = true;
        at = next;
    }
    return any ? text.size() : 0;
}

// Transclusions that fan out (each file taking in the next several times)
// stop at this size, or this many files taken in (each time counting), not
// when memory or patience runs out.
constexpr std::size_t maxTranscludedSize = std::size_t{64} * 1024 * 1024;
constexpr std::size_t maxFilesTranscluded = 100000;

struct TranscludedTooMuch : std::runtime_error {
    using std::runtime_error::runtime_error;
    static TranscludedTooMuch size() {
        return TranscludedTooMuch("Compiling failed because the file grew larger than " +
                                  std::to_string(maxTranscludedSize / (std::size_t{1024} * 1024)) +
                                  " MB with the files it transcludes, which is more than Pelorin compiles. "
                                  "Transclude fewer files, or the same files fewer times.");
    }
    static TranscludedTooMuch files() {
        return TranscludedTooMuch(
            "Compiling failed because the file transcludes more than " + std::to_string(maxFilesTranscluded) +
            " files in all (each transclusion of a file counting again), which is more than "
            "Pelorin takes in. Transclude fewer files, or the same files fewer times.");
    }
};

std::string transcluding(const std::string& text, const fs::path& folder, const fs::path& allowed, int format,
                         std::vector<fs::path>& open, std::size_t& taken) {
    std::string out;
    std::size_t copied = 0;
    // Each "{{name}}": two braces, a name of anything but braces and line
    // ends, two braces.
    for (std::size_t at = text.find("{{"); at != std::string::npos; at = text.find("{{", at)) {
        std::size_t end = at + 2;
        while (end < text.size() && text[end] != '{' && text[end] != '}' && text[end] != '\n') ++end;
        if (end == at + 2 || text.compare(end, 2, "}}") != 0) {
            ++at;
            continue;
        }
        const std::size_t next = end + 2;
        std::string name = trimmed(text.substr(at + 2, end - at - 2));
        if (name.size() > 2 && name.ends_with(".*"))
            name = name.substr(0, name.size() - 1) + transclusionExtension(format);
        const fs::path file = (fs::path(name).is_absolute() ? fs::path(name) : folder / name).lexically_normal();
        std::error_code ec;
        if (name.empty() || open.size() > 8 || std::find(open.begin(), open.end(), file) != open.end() ||
            !fs::is_regular_file(file, ec) || !liesInside(file, allowed)) {
            at = next;
            continue;
        }
        if (++taken > maxFilesTranscluded) throw TranscludedTooMuch::files();
        const auto contents = readInside(file, allowed);
        if (!contents) {
            at = next;
            continue;
        }
        open.push_back(file);
        const std::string body = transcluding(contents->substr(metadataEnd(*contents)), file.parent_path(),
                                              allowed, format, open, taken);
        open.pop_back();
        out.append(text, copied, at - copied);
        out += body;
        if (out.size() > maxTranscludedSize) throw TranscludedTooMuch::size();
        copied = at = next;
    }
    return out + text.substr(copied);
}

// Replaces every "<open>text<close>" with what `keep` makes of the text; an
// opening without a closing after it, and what follows, stays as written.
std::string replaceSpans(const std::string& text, std::string_view open, std::string_view close,
                         const std::function<std::string(std::string_view)>& keep) {
    std::string out;
    std::size_t copied = 0;
    for (std::size_t at = text.find(open); at != std::string::npos; at = text.find(open, at)) {
        const std::size_t end = text.find(close, at + open.size());
        if (end == std::string::npos) break;
        out.append(text, copied, at - copied);
        out += keep(std::string_view(text).substr(at + open.size(), end - at - open.size()));
        copied = at = end + close.size();
    }
    return out + text.substr(copied);
}

MarkdownRenderer::Result failed(std::string message) { return {3, {std::move(message)}}; }

MarkdownRenderer::Result packBundle(const std::string& text, const fs::path& input, const fs::path& output,
                                    const fs::path& allowed, bool compressed) {
    const Bundle bundle = makeBundle(text, input.parent_path(), realFolder(allowed));
    std::error_code ec;
    fs::create_directories(output.parent_path(), ec);
    const fs::path temporary = temporaryBeside(output);
    fs::remove_all(temporary, ec);
    std::string error;
    if (compressed) {
        ZipWriter zip;
        const std::string folder = input.stem().string() + ".textbundle/";
        zip.add(folder, "");
        bool madeAssets = false;
        for (const auto& [name, contents] : bundle.files) {
            if (name.starts_with("assets/") && !madeAssets) {
                zip.add(folder + "assets/", "");
                madeAssets = true;
            }
            zip.add(folder + name, contents);
        }
        if (!writeFile(temporary, zip.archive()))
            return failed("Compiling failed because the TextPack could not be written at \"" + output.string() + "\".");
        if (!moveInto(temporary, output, error))
            return failed("Compiling failed because the TextPack could not be written at \"" + output.string() +
                          "\": " + error);
        return {1, {"Compiled successfully."}};
    }
    fs::create_directories(temporary / "assets", ec);
    bool written = !ec;
    for (const auto& [name, contents] : bundle.files) written = written && writeFile(temporary / name, contents);
    if (!written) {
        fs::remove_all(temporary, ec);
        return failed("Compiling failed because the TextBundle could not be written at \"" + output.string() + "\".");
    }
    if (!moveFolderInto(temporary, output, error))
        return failed("Compiling failed because the TextBundle could not be written at \"" + output.string() +
                      "\": " + error);
    return {1, {"Compiled successfully."}};
}

}  // namespace

std::string MarkdownRenderer::pandocPath() {
    const char* overridden = std::getenv("PELORIN_PANDOC");
    return overridden && *overridden ? overridden : "/usr/bin/pandoc";
}

std::vector<std::string> MarkdownRenderer::pandocOptions(int format, std::int64_t options) {
    std::string reader;
    if (options & compatibility) {
        reader = "markdown_strict";
    } else {
        reader = "markdown_mmd";
        if (!(options & footnotes)) reader += "-footnotes";
        if (options & smartQuotes) reader += "+smart";
        if (options & noLabels) reader += "-auto_identifiers-mmd_header_identifiers-implicit_header_references";
        if (options & noMetadata) reader += "-mmd_title_block";
        if (options & processHTML) reader += "+markdown_in_html_blocks";
    }
    std::vector<std::string> arguments{"--from=" + reader};
    const bool whole = options & complete;
    switch (format) {
        case epub:
            arguments.push_back("--to=epub3");
            break;
        case latex:
            arguments.push_back("--to=latex");
            break;
        case beamer:
            arguments.push_back("--to=beamer");
            break;
        case memoir:
            arguments.push_back("--to=latex");
            arguments.push_back("--variable=documentclass:memoir");
            break;
        case flatOpenDocument:
            arguments.push_back("--to=opendocument");
            break;
        case openDocument:
            arguments.push_back("--to=odt");
            break;
        case multiMarkdown:
            arguments.push_back("--to=markdown_mmd");
            break;
        default:
            arguments.push_back("--to=html5");
            if (options & obfuscateEmail) arguments.push_back("--email-obfuscation=references");
            break;
    }
    if (whole && format != epub && format != openDocument) arguments.push_back("--standalone");
    return arguments;
}

std::string MarkdownRenderer::transclude(const std::string& text, const fs::path& folder, int format,
                                         const fs::path& allowed) {
    fs::path base = folder;
    const std::string metadata = text.substr(0, metadataEnd(text));
    std::istringstream lines(metadata);
    for (std::string line; std::getline(lines, line);) {
        // "Transclude Base: folder", each word's first letter in either case,
        // spaces allowed between the words and around the colon.
        std::size_t at = 0;
        const auto skipSpace = [&] {
            while (at < line.size() && std::isspace(static_cast<unsigned char>(line[at]))) ++at;
        };
        const auto word = [&](std::string_view lower) {
            if (at >= line.size() || std::tolower(static_cast<unsigned char>(line[at])) != lower[0]) return false;
            if (line.compare(at + 1, lower.size() - 1, lower.substr(1)) != 0) return false;
            at += lower.size();
            return true;
        };
        if (!word("transclude")) continue;
        skipSpace();
        if (!word("base")) continue;
        skipSpace();
        if (at >= line.size() || line[at] != ':') continue;
        const std::string value = trimmed(line.substr(at + 1));
        if (value.empty()) continue;
        const fs::path named(value);
        base = named.is_absolute() ? named : folder / named;
    }
    std::vector<fs::path> open;
    std::size_t taken = 0;
    return transcluding(text, base, realFolder(allowed.empty() ? folder : allowed), format, open, taken);
}

std::string MarkdownRenderer::resolveCriticMarkup(const std::string& text, bool accept) {
    using Keep = std::function<std::string(std::string_view)>;
    const Keep nothing = [](std::string_view) { return std::string(); };
    const Keep itself = [](std::string_view span) { return std::string(span); };
    std::string out = replaceSpans(text, "{>>", "<<}", nothing);
    out = replaceSpans(out, "{~~", "~~}", [&](std::string_view span) {
        // "{~~old~>new~~}": the first "~>" divides; a span without one is no
        // substitution and stays as written.
        const std::size_t arrow = span.find("~>");
        if (arrow == std::string_view::npos) return "{~~" + std::string(span) + "~~}";
        return std::string(accept ? span.substr(arrow + 2) : span.substr(0, arrow));
    });
    out = replaceSpans(out, "{++", "++}", accept ? itself : nothing);
    out = replaceSpans(out, "{--", "--}", accept ? nothing : itself);
    out = replaceSpans(out, "{==", "==}", itself);
    return out;
}

MarkdownRenderer::Result MarkdownRenderer::compile(const std::string& inputPath, const std::string& outputPath,
                                                   int format, std::int64_t options, const std::string& projectFolder) {
    try {
        const fs::path input(inputPath), output(outputPath);
        if (input == output) return failed("Compiling failed because the output path is the file itself.");
        const auto source = readFile(input);
        if (!source) return failed("Compiling failed because this file could not be read: \"" + inputPath + "\"");
        std::string text = *source;
        const bool resolvesCritic = (options & critic) && (options & (criticAccept | criticReject));
        if (resolvesCritic) text = resolveCriticMarkup(text, options & criticAccept);
        // Files are taken in only from inside the project (or, for a request
        // that names none, the file's own folder), by their real paths.
        const fs::path allowed = projectFolder.empty() ? input.parent_path() : fs::path(projectFolder);
        if ((options & transclusion) && !(options & compatibility))
            text = transclude(text, input.parent_path(), format, allowed);

        if (format == textBundle || format == textPack)
            return packBundle(text, input, output, allowed, format == textPack);

        Scratch scratch;
        if (!scratch.ok()) return failed("Compiling failed because no folder for temporary files could be made.");
        // pandoc reads a copy when the text was changed; the copy keeps the
        // file's name, and pandoc runs in the file's folder, so titles and
        // relative paths come out the same.
        fs::path reading = input;
        if (text != *source) {
            reading = scratch.path() / input.filename();
            if (!writeFile(reading, text))
                return failed("Compiling failed because a temporary copy could not be written.");
        }
        std::vector<std::string> arguments{pandocPath()};
        const auto chosen = pandocOptions(format, options);
        arguments.insert(arguments.end(), chosen.begin(), chosen.end());
        const bool titled = format == epub || (writesHTML(format) && (options & complete));
        if (titled) {
            const fs::path filter = scratch.path() / "title.lua";
            if (writeFile(filter, kTitleFilter)) arguments.push_back("--lua-filter=" + filter.string());
        }
        std::error_code ec;
        // pandoc writes into this request's own folder; the output is then
        // put in place below the project without following any link, so a
        // folder swapped for a link while pandoc ran gets nothing.
        const fs::path written = scratch.path() / ("output" + output.extension().string());
        const bool belowProject =
            !projectFolder.empty() && liesLexicallyBelow(output, fs::path(projectFolder));
        const fs::path temporary = belowProject ? written : temporaryBeside(output);
        if (!belowProject) fs::create_directories(output.parent_path(), ec);
        arguments.push_back("--output=" + temporary.string());
        keepToFiles(arguments);
        arguments.push_back(reading.string());
        // pandoc takes pictures into books and documents, and reads what a
        // text's metadata names (a cover, a style sheet): only files of the
        // project, of this request and of the system are there to read.
        const ReadSandbox sandbox(
            readableForPandoc({realFolder(allowed).string(), scratch.path().string(), reading.string()}));
        const RunResult run = runProgram(arguments, input.parent_path().string(), &sandbox);
        if (!run.launched) {
            fs::remove(temporary, ec);
            return failed("Compiling failed because pandoc could not be started: " + run.launchError);
        }
        const std::string problems = trimmed(run.err);
        if (run.status != 0) {
            fs::remove(temporary, ec);
            if (problems.empty()) return failed("Compiling failed because an unknown error occurred.");
            return failed("Compiling failed with this error: " + problems);
        }
        std::string error;
        if (belowProject) {
            const std::optional<std::string> bytes = readFile(temporary);
            std::error_code writing;
            if (!bytes || !BeneathFolder::writeFileBelow(projectFolder, outputPath, *bytes, true, writing))
                return failed("Compiling failed because the output could not be written at \"" + outputPath +
                              "\": " + (bytes ? writing.message() : std::string("pandoc wrote nothing")));
        } else if (!moveInto(temporary, output, error)) {
            return failed("Compiling failed because the output could not be written at \"" + outputPath +
                          "\": " + error);
        }
        if (!problems.empty()) return {2, {"Compiled successfully, but with warnings: " + problems}};
        return {1, {"Compiled successfully."}};
    } catch (const TranscludedTooMuch& e) {
        return failed(e.what());
    } catch (const std::bad_alloc&) {
        return failed(
            "Compiling failed because the file and what it transcludes need more memory than there is to "
            "give.");
    } catch (const std::exception& e) {
        return failed(std::string("Compiling failed: ") + e.what());
    }
}

std::optional<std::string> MarkdownRenderer::renderForDisplay(const std::string& markdown) {
    Scratch scratch;
    if (!scratch.ok()) return std::nullopt;
    const fs::path input = scratch.path() / "text.md";
    if (!writeFile(input, markdown)) return std::nullopt;
    std::vector<std::string> arguments{pandocPath(), "--from=markdown_mmd", "--to=html5"};
    keepToFiles(arguments);
    arguments.push_back(input.string());
    const ReadSandbox sandbox(readableForPandoc({scratch.path().string()}));
    const RunResult run = runProgram(arguments, scratch.path(), &sandbox);
    if (!run.launched || run.status != 0) return std::nullopt;
    return run.out;
}

}  // namespace pelorin
