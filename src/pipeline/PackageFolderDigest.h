#pragma once
// What approving a package of the project's node_modules covers: every file
// below the package's folder (its nested node_modules too, where Node looks
// for the package's own dependencies first), by sorted relative path and
// contents, so that a change to any file the package may load asks again,
// not only a change to its manifest. Nothing outside the project is read: a
// package folder that leads out of the project, or a link inside it that
// leads out of the package's folder, cannot be approved, nor can a package
// too large to be read whole at every save.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace pelorin {

class PackageFolderDigest {
public:
    // The most entries and bytes read for one package.
    static constexpr std::size_t kMostEntries = 20000;
    static constexpr std::uint64_t kMostBytes = std::uint64_t{256} * 1024 * 1024;

    struct Outcome {
        std::string digest;  // empty when refused
        // Why the package cannot be approved (a sentence's end: "because ...").
        std::string refusal;
    };

    // The digest of the package folder at `folder` (relative to the
    // project's folder `root`).
    static Outcome of(const std::string& root, const std::string& folder);

    // The package folder that a path relative to the project lies in
    // ("node_modules/pkg/index.js" and "node_modules/@scope/pkg/package.json"
    // lie in "node_modules/pkg" and "node_modules/@scope/pkg"); nothing for a
    // path outside any ("css/a.js", "node_modules/plugin.js").
    static std::optional<std::string> packageFolderOf(const std::string& relative);
};

}  // namespace pelorin
