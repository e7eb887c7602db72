#pragma once
// The panel in which the user chooses where outputs go: a folder, picked in
// the panel's list of folders, and one name field below it ("Output name:")
// holding the output's file name, or a pattern in which "*" stands for each
// input's name without its extension; empty keeps each file's own name. The
// panel's own file-name field is hidden, so that there is one name to fill
// in, and Select is enabled whenever a folder is chosen: the folder shown,
// or the folder selected in it. Main thread.
#include <QString>

class QFileDialog;
class QLineEdit;
class QWidget;

namespace pelorin {

class OutputLocationPanel {
  public:
    OutputLocationPanel() = delete;

    static constexpr const char* objectName = "outputPathPanel";
    static constexpr const char* nameFieldName = "outputPathPanelAccessoryViewTextField";
    // The line at the top of the panel that says what it is for.
    static constexpr const char* messageName = "outputPathPanelMessage";
    static constexpr const char* message = "Choose an output location:";

    // A window-modal panel over `parent`'s window, not shown yet, deleted
    // when it closes; it starts in `startFolder` with `name` in the field.
    static QFileDialog* make(QWidget* parent, const QString& startFolder, const QString& name);
    // The panel's name field.
    static QLineEdit* nameField(const QFileDialog& panel);
};

}  // namespace pelorin
