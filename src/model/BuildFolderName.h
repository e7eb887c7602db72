#pragma once
// Which names a project's build folder may take. A build writes into that
// folder and a clean build empties it, so it may not be (or lie inside) a
// version-control folder or node_modules, may not be the project's folder
// (which holds the configuration file) and may neither be, lie inside nor
// hold the source folder; nor may it be named like the configuration file
// or a file version control keeps its settings in (".gitmodules", the
// ".github" folder, ...). An absolute name or one leading out of the
// project is refused too. Every place a name is set (the settings window,
// the agent interface and so the client and D-Bus, a configuration file
// read from disk) asks here, and the cleaner asks again before it empties
// anything.
#include <optional>
#include <string>
#include <string_view>

namespace pelorin::BuildFolderName {

// Why `name` (relative to the project's folder) cannot be the build folder
// when the source folder is `sourceFolderName` (relative too; empty or none
// for the project's folder), or nothing when it can.
std::optional<std::string> refusal(std::string_view name,
                                   std::optional<std::string_view> sourceFolderName = {});

// True for a name version control keeps its history under (".git", ".hg",
// ".svn", ...), in any letter case: a folder or, for a worktree, a file.
bool isVersionControlName(std::string_view name);

// The front of `relativePath` (a path below the project's folder) up to and
// including its first component that isVersionControlName, or nothing when
// it has none: a file written there could replace what version control
// keeps, or become a command it runs (a hook, a program its settings name).
std::optional<std::string> versionControlFolderIn(std::string_view relativePath);

// True for the names of a project's configuration file, the current one
// (shown or hidden) and the previous version's, in any letter case.
bool isConfigurationFileName(std::string_view name);

// True for a file or folder of a project that holds version control's
// settings rather than its history (".gitmodules", ".gitignore",
// ".gitattributes", ".github", ...), in any letter case.
bool isVersionControlSettingsName(std::string_view name);

// `name`'s components with "." and empty ones dropped and ".." applied;
// nothing when it is absolute or leads above the project's folder.
std::optional<std::string> normalizedInside(std::string_view name);

}  // namespace pelorin::BuildFolderName
