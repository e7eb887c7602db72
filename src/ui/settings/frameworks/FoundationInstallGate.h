#pragma once
// Whether Foundation may be installed into a project's folder, which the
// install empties first. A folder holding only the configuration file (and
// ".DS_Store") is installed into at once; one holding anything else only
// after the user answered "Proceed" to the question naming the folder; and
// one that cannot be listed is never emptied: the user is told why and
// nothing happens.
#include <filesystem>
#include <string>

namespace pelorin {

class FoundationInstallGate {
  public:
    enum class Verdict { install, ask, refuse };
    struct Outcome {
        Verdict verdict = Verdict::refuse;
        std::string reason;  // why a folder was refused
    };

    // Looks at the folder's own entries (hidden ones too).
    static Outcome inspect(const std::filesystem::path& folder);
    // Names that do not count as content, compared without regard to case.
    static bool isIgnoredName(const std::string& name);

    // The question's informative text for the folder (home shown as "~").
    static std::string questionText(const std::string& folder, const std::string& home);
    // Runs the gate with the user's alerts: true when the install may go on.
    static bool confirm(const std::filesystem::path& folder);
};

}  // namespace pelorin
