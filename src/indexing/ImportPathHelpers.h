#pragma once
// Path helpers shared by the import scanners, the Kit compiler and the output
// rules: reading a file to scan, joining statement paths to folders, finding
// package entry points in "node_modules" folders, and cleaning statement text.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelorin {

// Operations on path text; none of them touches the file system.
namespace pathtext {
// Components as the scanners see them: a leading "/" is a component of its
// own; repeated and trailing slashes give no empty components.
std::vector<std::string> components(std::string_view path);
std::string lastComponent(std::string_view path);          // "/" for "/", "" for ""
std::string deletingLastComponent(std::string_view path);  // "/a" -> "/", "a" -> ""
std::string appendingComponent(std::string_view base, std::string_view component);
std::string extension(std::string_view path);  // of the last component, without the dot
std::string deletingExtension(std::string_view path);
// nullopt when no extension can be appended (an empty path or "/").
std::optional<std::string> appendingExtension(std::string_view path, std::string_view ext);
bool hasSuffixIgnoringCase(std::string_view text, std::string_view suffix);
bool containsIgnoringCase(std::string_view text, std::string_view needle);
}  // namespace pathtext

// Something exists at the path (links followed) and it is not a folder.
bool existsAsFile(const std::string& path);

// Files larger than this are not scanned for imports.
inline constexpr std::size_t kMaxScannedFileSize = std::size_t{64} * 1024 * 1024;

// The bytes of a regular file, or nothing (logged). FIFOs, devices and other
// special files are never read, and the read never blocks on them.
std::optional<std::string> createBufferWithContentsOfFile(const std::string& path);

// The same without logging (package manifests): nothing when the file is
// missing, not a regular file or larger than the cap.
std::optional<std::string> readRegularFileQuietly(const std::string& path);

// Joins a statement path to the importing file's folder (or to `base` itself
// when it is a folder), applying "." and ".." component by component; the
// parent of "/" is "/". A leading "/" joins like a relative path.
std::string resolveRelativePaths(std::string_view relativePath, std::string_view basePath,
                                 bool baseIsFolder);

// A stylesheet found in a "node_modules" folder at or above the importing
// file's folder that NodeModulesFolders trusts: path, path.css,
// path/index.css.
std::optional<std::string> resolvedCSSPackageEntryPoint(std::string_view packagePath,
                                                        std::string_view importingFilePath);

// A script found in a "node_modules" folder at or above the importing file's
// folder that NodeModulesFolders trusts, through the package manifest's
// "module" or "main" entry.
std::optional<std::string> resolvedPackageEntryPoint(std::string_view packagePath,
                                                     std::string_view importingFilePath);

// The text without blanks at its ends and without quotes, parentheses,
// semicolons, at signs and control bytes.
std::optional<std::string> pruneCommonImportSyntaxCharacters(std::string_view text);

}  // namespace pelorin
