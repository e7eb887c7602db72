#pragma once
// The "Install Custom npm Packages" sheet: the user types npm package
// endpoints separated by commas and installs them into the current project,
// choosing the package.json list they are saved to and the install options.
// A window-modal dialog on the main window; the options are filled from the
// project's settings each time it is shown, the typed text stays.
#include <QDialog>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace pelorin {

class LPProject;
struct PackageAction;

class PackageCustomInstallSheet : public QDialog {
  public:
    struct Services {
        std::function<LPProject*()> currentProject;
        std::function<void(const PackageAction&, LPProject*)> performPackageAction;
    };

    static const char* const npmIntroText;
    static const char* const npmExamples;

    explicit PackageCustomInstallSheet(Services services, QWidget* parent = nullptr);

    void present(QWidget* window);
    void viewWillAppear();
    void installButtonAction();
    void cancelButtonAction();

    // The endpoints typed: every blank dropped, split at each comma, empty
    // pieces kept.
    static std::vector<std::string> endpoints(const std::string& typed);
    // The package.json list of the list pop-up's item tag.
    static std::int64_t dependencyListForTag(int tag);

  private:
    Services services_;
};

}  // namespace pelorin
