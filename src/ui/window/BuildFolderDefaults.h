#pragma once
// The command that sets the defaults for new projects to use a build
// folder: new projects build into their build folder, each kind of file
// mirrors its input path there, and outputs are minified in production
// builds only. Projects already in the model are not touched; only the
// user's defaults change.
#include <string>

namespace pelorin {

class UserDefaults;

class BuildFolderDefaults {
public:
    // The question asked first; its buttons in order: "Cancel", "Proceed".
    static std::string question();
    // Writes the defaults and flushes them.
    static void apply(UserDefaults& defaults);
};

}  // namespace pelorin
