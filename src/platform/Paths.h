#pragma once
// Where the application keeps its files, and lexical path handling.
#include <filesystem>
#include <string>
#include <string_view>

namespace pelorin {

// The identifier that names the application's folders.
inline constexpr const char* kApplicationIdentifier = "com.mirrowdale.Pelorin3";

// The user's home folder ($HOME, else the password database).
std::filesystem::path homeDirectory();

// $XDG_DATA_HOME/com.mirrowdale.Pelorin3 (default ~/.local/share/...),
// created with mode 0700 when missing. Throws std::filesystem::filesystem_error
// when it cannot be created.
std::filesystem::path applicationSupportDirectory();
// The same path, without creating anything.
std::filesystem::path applicationSupportDirectoryPath();
// The application's data folder, made this user's alone before anything in
// it is used: see claimPrivateDirectory().
std::filesystem::path claimApplicationSupportDirectory();
// Creates the folder (mode 0700) when missing. An existing folder (a link to
// one is followed) must belong to the effective user and is given mode 0700
// when it has another. Throws std::runtime_error with a message for people
// when the folder belongs to someone else, is not a folder, or cannot be
// made or changed.
void claimPrivateDirectory(const std::filesystem::path& dir);

// $XDG_CONFIG_HOME/com.mirrowdale.Pelorin3 (default ~/.config/...), created
// with mode 0700 when missing. Throws like applicationSupportDirectory().
std::filesystem::path configDirectory();
std::filesystem::path configDirectoryPath();

// The freedesktop data home: $XDG_DATA_HOME when absolute, else
// ~/.local/share.
std::filesystem::path dataHomeDirectory();

// The bundled resources: $PELORIN_RESOURCES when set, else the source tree's
// "resources" folder of a build tree, else <prefix>/share/pelorin/resources
// next to the running program.
std::filesystem::path resourcesDirectory();

// Standardises a path lexically: a leading "~" or "~/" becomes the home
// folder, "." components are dropped, ".." removes the component before it
// (at the root it stays at the root), duplicate and trailing "/" are removed.
// A relative path stays relative ("a/../.." gives ".."); "" stays "".
std::string standardizePath(std::string_view path);

// Resolves the symbolic links of the longest leading part of the path that
// exists and appends the rest unchanged; the result is standardised. A
// relative path is taken from the current folder.
std::string resolveSymlinksInPath(std::string_view path);

// Whether `path`, its links followed (a missing end taken as written), lies
// in the folder `root`, its links followed too, or is it (liesIn of
// PathContainment.h on the real paths). A root that cannot be resolved, or
// an empty one, holds nothing.
bool liesInRealFolder(const std::filesystem::path& path, const std::filesystem::path& root);

// Expands a leading "~" only.
std::string expandTilde(std::string_view path);

// The last component of a path ("a/b.css" -> "b.css"), ignoring trailing "/".
std::string lastPathComponent(std::string_view path);
// Everything before the last component, without the trailing "/"; "/" for a
// top-level item, "" when there is no "/".
std::string deletingLastPathComponent(std::string_view path);
// The extension without the dot ("" when none; ".bashrc" has none).
std::string pathExtension(std::string_view path);
std::string deletingPathExtension(std::string_view path);
// Joins with exactly one "/" between the parts.
std::string appendingPathComponent(std::string_view path, std::string_view component);

}  // namespace pelorin
