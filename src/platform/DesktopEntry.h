#pragma once
// A freedesktop desktop entry (an application's ".desktop" file): the keys
// of its [Desktop Entry] group that starting the application needs, and the
// expansion of its Exec line into argument vectors.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/DesktopServices.h"

namespace pelorin {

struct DesktopEntry {
    std::string type;  // Type=, "Application" for programs
    std::string name;
    std::string exec;
    std::string tryExec;
    std::string icon;
    std::vector<std::string> mimeTypes;
    bool hidden = false;
    bool noDisplay = false;

    // Parses the text of an entry; nullopt when it has no [Desktop Entry]
    // group. Values have their escapes (\s \n \t \r \\) undone.
    static std::optional<DesktopEntry> parse(const std::string& text);
    static std::optional<DesktopEntry> read(const std::filesystem::path& file);

    // The application it describes, under the given desktop file ID.
    DesktopApplication application(const std::string& id, const std::string& file) const;

    // Splits an Exec value into its arguments: separated by spaces, a
    // double-quoted argument may hold spaces and the escaped characters
    // \" \` \$ \\. Nullopt when a quote is not closed or the line is empty.
    struct ExecArgument {
        std::string text;
        bool quoted = false;
    };
    static std::optional<std::vector<ExecArgument>> splitExec(const std::string& exec);

    // The argument vectors (program first) that open `paths` with the
    // application. %f and %u give one file: an application that takes one
    // file is started once per file. %F and %U give every file, each as its
    // own argument; %i gives "--icon" and the icon, %c the name, %k the
    // desktop file, %% a percent sign; other codes are dropped. Codes inside
    // quoted arguments are left as written. When the line has no code for
    // files, the files are added at its end. Empty when the line cannot be
    // split.
    static std::vector<std::vector<std::string>> commandLines(const DesktopApplication& application,
                                                              const std::vector<std::string>& paths);
};

}  // namespace pelorin
