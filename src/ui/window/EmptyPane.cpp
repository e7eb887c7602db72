/*
 * Builds a column of heading, hint and button once and afterwards only changes its words. setMode
 * writes the texts and records the mode; showEvent picks the mode from the project count as the
 * pane appears, and a click on the button reads the recorded mode to choose its action.
 */
#include "ui/window/EmptyPane.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace pelorin {

EmptyPane::EmptyPane(Actions actions, QWidget* parent) : QWidget(parent), actions_(std::move(actions)) {
    setObjectName("emptyPane");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(10);
    // Two parts of the spare height go above the content and three below it, so it sits a little
    // over the middle: 100 spare pixels split into 40 and 60.
    column->addStretch(2);

    heading_ = new QLabel(this);
    heading_->setObjectName("headingLabel");
    heading_->setAlignment(Qt::AlignCenter);
    heading_->setTextFormat(Qt::PlainText);
    QFont headingFont = heading_->font();
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.6);
    headingFont.setWeight(QFont::DemiBold);
    heading_->setFont(headingFont);

    subheading_ = new QLabel("Drop a folder on this window, or choose one, and Pelorin builds its files as you "
                             "save them.",
                             this);
    subheading_->setObjectName("subheadingLabel");
    subheading_->setAlignment(Qt::AlignCenter);
    subheading_->setTextFormat(Qt::PlainText);
    subheading_->setWordWrap(true);
    subheading_->setForegroundRole(QPalette::PlaceholderText);

    button_ = new QPushButton(this);
    button_->setObjectName("button");
    button_->setCursor(Qt::PointingHandCursor);
    button_->setMinimumWidth(160);

    column->addWidget(heading_);
    column->addWidget(subheading_);
    column->addSpacing(8);
    column->addWidget(button_, 0, Qt::AlignHCenter);
    column->addStretch(3);

    connect(button_, &QPushButton::clicked, this, [this] {
        // The mode is read at the click, so one connection serves both modes. An action left unset
        // makes the click do nothing.
        const std::function<void()>& act = mode_ == Mode::empty ? actions_.addProject : actions_.selectProject;
        if (act) act();
    });
    // Writes to the labels and the button, so it has to come after they are made.
    setMode(Mode::empty);
}

void EmptyPane::setMode(Mode mode) {
    mode_ = mode;
    const bool empty = mode == Mode::empty;
    heading_->setText(empty ? "No Projects, Captain" : "No Active Project");
    subheading_->setVisible(empty);
    button_->setText(empty ? "Add a Project" : "Select a Project");
    update();
}

void EmptyPane::showEvent(QShowEvent* event) {
    // Without a counting function the number is taken as 0, and the pane offers to add a project.
    const std::uint64_t projects = actions_.numberOfProjects ? actions_.numberOfProjects() : 0;
    setMode(projects != 0 ? Mode::noSelectedProject : Mode::empty);
    QWidget::showEvent(event);
}

}  // namespace pelorin
