#pragma once
// The current project's round icon at the top of the command pane. A
// picture dragged onto it from inside the application (the files list)
// previews there and, dropped, becomes the project's icon through the
// owner's drop handler; leaving, or a refused drop, puts the icon back.
// Drags from other applications, while `canAcceptDrag` is off, or of
// files that are no pictures are refused. Pressed, the icon darkens.
// Main thread.
#include <QIcon>
#include <QToolButton>

#include <functional>
#include <optional>
#include <string>

namespace pelorin {

class ProjectIconButton : public QToolButton {
    Q_OBJECT

public:
    explicit ProjectIconButton(QWidget* parent = nullptr);

    bool canAcceptDrag() const { return canAcceptDrag_; }
    void setCanAcceptDrag(bool can) { canAcceptDrag_ = can; }
    // Whether the model is busy (drops are refused then).
    void setBusyCheck(std::function<bool()> busy) { busy_ = std::move(busy); }
    // The dropped picture's path; true when it became the icon.
    void setDropHandler(std::function<bool(const std::string& path)> dropped) { dropped_ = std::move(dropped); }

    // What the drag events do, `fromInsideApplication` being whether the
    // drag started in this application: true when the drag is taken.
    bool dragEntered(const QList<QUrl>& urls, bool fromInsideApplication);
    void dragExited();
    bool dropPerformed(const QList<QUrl>& urls, bool fromInsideApplication);
    bool isPreviewing() const { return temporaryIcon_.has_value(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool canAcceptDrag_ = false;
    std::function<bool()> busy_;
    std::function<bool(const std::string&)> dropped_;
    // The icon shown before a dragged picture took its place.
    std::optional<QIcon> temporaryIcon_;
};

}  // namespace pelorin
