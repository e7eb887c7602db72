#pragma once
// What the command pane shows when there is no project to show: with no
// projects at all it says so and offers to add one; with projects but none
// chosen it offers to choose one. The mode is worked out again each time
// the pane is about to show, from the number of projects.
#include <QWidget>

#include <cstdint>
#include <functional>

class QLabel;
class QPushButton;

namespace pelorin {

class EmptyPane : public QWidget {
    Q_OBJECT

public:
    enum class Mode { empty = 0, noSelectedProject = 1 };

    struct Actions {
        std::function<std::uint64_t()> numberOfProjects;
        // The folder chooser for adding projects.
        std::function<void()> addProject;
        // The list of projects to choose from, under the project button.
        std::function<void()> selectProject;
    };

    explicit EmptyPane(Actions actions, QWidget* parent = nullptr);

    // Rewrites the heading, the subheading's visibility and the button.
    void setMode(Mode mode);
    QLabel* headingLabel() const { return heading_; }
    QLabel* subheadingLabel() const { return subheading_; }
    QPushButton* button() const { return button_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    Actions actions_;
    Mode mode_ = Mode::empty;
    QLabel* heading_;
    QLabel* subheading_;
    QPushButton* button_;
};

}  // namespace pelorin
