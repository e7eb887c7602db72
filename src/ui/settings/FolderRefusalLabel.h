#pragma once
// The red note under a pane's folder name field saying why the name typed
// cannot be taken (object name "folderRefusalLabel"); hidden while there is
// nothing to say.
#include <optional>
#include <string>

class QLabel;
class QWidget;

namespace pelorin::FolderRefusalLabel {

// A hidden, word-wrapped note; the caller places it.
QLabel* make(QWidget* parent);
// Shows reason, or hides the note when there is none.
void show(QLabel* label, const std::optional<std::string>& reason);

}  // namespace pelorin::FolderRefusalLabel
