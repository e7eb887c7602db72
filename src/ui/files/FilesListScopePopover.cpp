/*
 * Keeps the radio buttons and the search field in step with the scope held by the tree controller.
 * User input goes into the controller, and the buttons are set again from its scope after a change
 * and before the popover is shown. A button is tied to its scope only by position. A custom search
 * matches no fixed scope, so it leaves all the buttons unchecked.
 */
#include "ui/files/FilesListScopePopover.h"

#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/MainLoop.h"
#include "ui/files/FilesTreeController.h"

namespace pelorin {

namespace {

// In the order of the radio buttons made in the constructor: radios_[i] stands for kScopes[i], so
// the two must be reordered together.
constexpr std::array<FilesScope, 5> kScopes{FilesScope::allFiles, FilesScope::stylesheets,
                                            FilesScope::scripts, FilesScope::pages, FilesScope::images};

}  // namespace

FilesListScopePopover::FilesListScopePopover(FilesTreeController& controller, QWidget* parent)
    : QFrame(parent, Qt::Popup), controller_(controller) {
    setObjectName("filesListScopePopover");
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(6);
    searchField_ = new QLineEdit(this);
    searchField_->setObjectName("searchField");
    searchField_->setPlaceholderText("Search Files");
    searchField_->setClearButtonEnabled(true);
    searchField_->setMinimumWidth(200);
    layout->addWidget(searchField_);
    const std::array<std::pair<const char*, const char*>, 5> radios{
        {{"allFilesRadioButton", "All Files"},
         {"stylesheetsRadioButton", "Stylesheets"},
         {"scriptsRadioButton", "Scripts"},
         {"pagesRadioButton", "Pages"},
         {"imagesRadioButton", "Images"}}};
    for (std::size_t i = 0; i < radios.size(); ++i) {
        auto* radio = new QRadioButton(radios[i].second, this);
        radio->setObjectName(radios[i].first);
        // An auto-exclusive group would refuse to uncheck its checked button, and a custom search
        // needs none checked.
        radio->setAutoExclusive(false);
        connect(radio, &QRadioButton::clicked, this, [this, radio] { radioChosen(radio); });
        layout->addWidget(radio);
        radios_[i] = radio;
    }
    // textEdited reports only the user's typing, so the setText and clear calls below do not come
    // through here.
    connect(searchField_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (text.isEmpty())
            controller_.setCustomSearchString(std::nullopt);
        else
            controller_.setCustomSearchString(text.toStdString());
    });
    scopeSubscription_ = controller_.scopeObservable().subscribe(
        [self = QPointer(this)](const FilesScope&, const FilesScope&) {
            // By the time the posted update runs the popover may be destroyed; the QPointer then
            // reads null and nothing is touched.
            MainLoop::post([self] {
                if (self) self->updateRadioButtonsState();
            });
        });
    updateRadioButtonsState();
}

void FilesListScopePopover::showRelativeTo(QWidget* anchor) {
    if (!anchor || !anchor->window() || !anchor->parentWidget() || isVisible()) return;
    updateRadioButtonsState();
    const std::optional<std::string>& search = controller_.customSearchString();
    searchField_->setText(controller_.scope() == FilesScope::customSearch && search
                              ? QString::fromStdString(*search)
                              : QString());
    adjustSize();
    // The popover is centred on a point 3 pixels inside the anchor's right edge: with that point
    // at x 500 and a width of 224, its left edge is 388.
    const QPoint below = anchor->mapToGlobal(QPoint(anchor->width() - 3, anchor->height()));
    move(below.x() - width() / 2, below.y() + 2);
    show();
    searchField_->setFocus();
}

void FilesListScopePopover::updateRadioButtonsState() {
    const FilesScope scope = controller_.scope();
    for (std::size_t i = 0; i < radios_.size(); ++i) radios_[i]->setChecked(kScopes[i] == scope);
}

void FilesListScopePopover::radioChosen(QRadioButton* sender) {
    FilesScope chosen = FilesScope::allFiles;
    for (std::size_t i = 0; i < radios_.size(); ++i)
        if (radios_[i] == sender) chosen = kScopes[i];
    // With exclusivity off, a click on a button already checked has just unchecked it; this checks
    // it again.
    for (QRadioButton* radio : radios_) radio->setChecked(radio == sender);
    searchField_->clear();
    controller_.setCustomSearchString(std::nullopt);
    // Compared only after the search is cleared, since that can change the scope by itself.
    if (controller_.scope() != chosen) controller_.setScope(chosen);
}

}  // namespace pelorin
