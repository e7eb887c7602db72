#pragma once
// The window's side of new projects made from a starter kit: the folder
// panel, and what follows the choice of a folder. A folder already in a
// project is refused for the Tailwind CSS and Bootstrap kits ("Invalid
// Selection") and, for Foundation, shows that project's Foundation
// settings instead; any other folder goes to the application controller,
// which asks before filling a folder that is not empty. Main thread only.
#include <QString>

#include <functional>
#include <string>

class QWidget;

namespace pelorin {

class LPProject;
class WindowAppOperations;

class TemplateProjectPanels {
public:
    enum class Kind { foundation, tailwindCSS, bootstrap };

    // `showFoundationSettings`: selects the project and shows its
    // Foundation settings.
    TemplateProjectPanels(WindowAppOperations& app, QWidget* window,
                          std::function<void(LPProject*)> showFoundationSettings);

    // The panel's message ("Choose a Folder For The New Bootstrap Project:").
    static QString panelMessage(Kind kind);
    // The starter kit's name as the application controller knows it.
    static std::string kitName(Kind kind);
    // The text of "Invalid Selection" for a folder that is a project already.
    static std::string alreadyAProjectText(Kind kind);

    // Opens the folder panel; a chosen folder goes on to folderChosen.
    void choose(Kind kind);
    void folderChosen(Kind kind, const std::string& folder);

private:
    WindowAppOperations& app_;
    QWidget* window_;
    std::function<void(LPProject*)> showFoundationSettings_;
};

}  // namespace pelorin
