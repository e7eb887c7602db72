/*
 * Turns the text of a desktop entry into a DesktopEntry, and an Exec line into argument vectors.
 * Escapes are undone in layers: parse undoes those common to values, then splitList or splitExec
 * undoes those of its own syntax, so the first layer must leave unknown escapes intact.
 * commandLines works on an application's stored Exec text: it splits the line first and expands
 * the codes afterwards, so a path or name with spaces stays within one argument. The functions
 * share no state.
 */
#include "platform/DesktopEntry.h"

#include <fstream>
#include <sstream>

namespace pelorin {

namespace {

std::string unescapeValue(const std::string& value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        switch (value[++i]) {
        case 's': out += ' '; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case '\\': out += '\\'; break;
        default:
            // Not a value escape (";" in lists, or the Exec line's own
            // quoting): kept for the next reader.
            out += '\\';
            out += value[i];
        }
    }
    return out;
}

std::string trim(const std::string& s) {
    // The carriage return is included because getline leaves it on lines that end in CR LF.
    const auto begin = s.find_first_not_of(" \t\r");
    if (begin == std::string::npos) return {};
    const auto end = s.find_last_not_of(" \t\r");
    return s.substr(begin, end - begin + 1);
}

// Runs on text that unescapeValue has already handled, where "\;" is still intact. "a\;b;c;" gives
// "a;b" and "c": the escaped semicolon joins, the closing one adds no empty item.
std::vector<std::string> splitList(const std::string& value) {
    std::vector<std::string> items;
    std::string item;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == ';') {
            item += ';';
            ++i;
        } else if (value[i] == ';') {
            if (!item.empty()) items.push_back(std::move(item));
            // A moved-from string has an unspecified value, so it is cleared before the next item
            // is collected.
            item.clear();
        } else {
            item += value[i];
        }
    }
    if (!item.empty()) items.push_back(std::move(item));
    return items;
}

bool isFileCode(char code) { return code == 'f' || code == 'F' || code == 'u' || code == 'U'; }

// Replaces the codes of an argument that is more than one code on its own;
// `file` stands for %f/%u (and %F/%U, which cannot spread out here).
std::string expandInline(const std::string& text, const DesktopApplication& app, const std::string* file) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A percent sign at the end of the text has no code letter after it and is copied.
        if (text[i] != '%' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char code = text[++i];
        if (code == '%') out += '%';
        else if (isFileCode(code) && file) out += *file;
        else if (code == 'c') out += app.name;
        else if (code == 'k') out += app.desktopFile;
        // %i needs an argument of its own; deprecated and unknown codes go.
    }
    return out;
}

}  // namespace

std::optional<DesktopEntry> DesktopEntry::parse(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    bool inGroup = false;
    bool sawGroup = false;
    DesktopEntry entry;
    while (std::getline(in, line)) {
        line = trim(line);
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            // Any other group header switches collecting off again, so a Name or Exec in a later
            // group cannot overwrite the main one.
            inGroup = line == "[Desktop Entry]";
            sawGroup = sawGroup || inGroup;
            continue;
        }
        if (!inGroup) continue;
        // Only the first "=" separates, so a value such as "env A=1 prog" keeps its own.
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = trim(line.substr(0, eq));
        // Trimmed before unescaping, so that a space written as "\s" at either end of the value
        // survives.
        const std::string value = unescapeValue(trim(line.substr(eq + 1)));
        // Keys are compared whole: "Name[de]" is not "Name" and is ignored. A key given twice
        // keeps its last value.
        if (key == "Type") entry.type = value;
        else if (key == "Name") entry.name = value;
        else if (key == "Exec") entry.exec = value;
        else if (key == "TryExec") entry.tryExec = value;
        else if (key == "Icon") entry.icon = value;
        else if (key == "MimeType") entry.mimeTypes = splitList(value);
        else if (key == "Hidden") entry.hidden = value == "true";
        else if (key == "NoDisplay") entry.noDisplay = value == "true";
    }
    if (!sawGroup) return std::nullopt;
    return entry;
}

std::optional<DesktopEntry> DesktopEntry::read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return parse(text.str());
}

DesktopApplication DesktopEntry::application(const std::string& id, const std::string& file) const {
    return DesktopApplication{id, name, exec, icon, file, false};
}

// Quotes may start in the middle of an argument: a"b c"d becomes the single argument "ab cd",
// marked as quoted as a whole. The mark matters later, because commandLines expands no codes in
// such an argument.
std::optional<std::vector<DesktopEntry::ExecArgument>> DesktopEntry::splitExec(const std::string& exec) {
    std::vector<ExecArgument> arguments;
    ExecArgument current;
    bool inArgument = false;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (c == ' ' || c == '\t') {
            if (inArgument) arguments.push_back(std::move(current));
            current = {};
            inArgument = false;
            continue;
        }
        // Set before the quote is looked at, so that a bare pair of quotes still yields an empty
        // argument.
        inArgument = true;
        if (c != '"') {
            current.text += c;
            continue;
        }
        current.quoted = true;
        bool closed = false;
        for (++i; i < exec.size(); ++i) {
            if (exec[i] == '\\' && i + 1 < exec.size()) {
                // Inside quotes a backslash makes the next character literal, so an escaped quote
                // does not end the quoted part.
                current.text += exec[++i];
            } else if (exec[i] == '"') {
                closed = true;
                break;
            } else {
                current.text += exec[i];
            }
        }
        if (!closed) return std::nullopt;
    }
    if (inArgument) arguments.push_back(std::move(current));
    if (arguments.empty()) return std::nullopt;
    return arguments;
}

// With the files a and b, "view %f" gives two lines, "view a" and "view b", while "view %F" and
// plain "view" each give the one line "view a b".
std::vector<std::vector<std::string>> DesktopEntry::commandLines(const DesktopApplication& application,
                                                                 const std::vector<std::string>& paths) {
    const auto arguments = splitExec(application.exec);
    if (!arguments) return {};

    bool takesOne = false;
    bool takesMany = false;
    for (const auto& argument : *arguments) {
        if (argument.quoted) continue;
        // Steps over each code as a pair, so "%%f" is read as a percent sign followed by the
        // letter f, not as a file code.
        for (std::size_t i = 0; i + 1 < argument.text.size(); ++i) {
            if (argument.text[i] != '%') continue;
            const char code = argument.text[++i];
            if (code == 'f' || code == 'u') takesOne = true;
            if (code == 'F' || code == 'U') takesMany = true;
        }
    }

    auto build = [&](const std::vector<std::string>& files) {
        std::vector<std::string> argv;
        // Stays null when there are no files; then "%f" adds no argument and an inline file code
        // expands to nothing.
        const std::string* first = files.empty() ? nullptr : &files.front();
        for (const auto& argument : *arguments) {
            const std::string& t = argument.text;
            if (argument.quoted || t.find('%') == std::string::npos) {
                argv.push_back(t);
            } else if (t == "%F" || t == "%U") {
                // Each path is inserted as its own element, so no quoting is needed for spaces in
                // it.
                argv.insert(argv.end(), files.begin(), files.end());
            } else if (t == "%f" || t == "%u") {
                if (first) argv.push_back(*first);
            } else if (t == "%i") {
                if (!application.icon.empty()) {
                    argv.push_back("--icon");
                    argv.push_back(application.icon);
                }
            } else {
                std::string expanded = expandInline(t, application, first);
                // An argument that was only a dropped code disappears.
                if (!expanded.empty()) argv.push_back(std::move(expanded));
            }
        }
        if (!takesOne && !takesMany) argv.insert(argv.end(), files.begin(), files.end());
        return argv;
    };

    std::vector<std::vector<std::string>> lines;
    // An empty list of paths takes the other branch and still gives one line, which starts the
    // application without a file. So does a line with both kinds of code, where "%f" then stands
    // for the first path only.
    if (takesOne && !takesMany && paths.size() > 1) {
        for (const auto& path : paths) lines.push_back(build({path}));
    } else {
        lines.push_back(build(paths));
    }
    return lines;
}

}  // namespace pelorin
