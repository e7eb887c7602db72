/*
 * Shows one of three panes under a toolbar and fits the window to it. A toolbar pick goes through
 * toolbarItemAction(), which shows the pane and stores its identifier; the constructor calls
 * displayPane() directly, so restoring a pane writes nothing. Both end in display(), which swaps
 * the pane in the content layout and resizes by windowSizeForContent(). The placed_ flag, set by
 * the first showWindow(), tells display() whether there is a position to keep.
 */
#include "ui/preferences/PreferencesWindow.h"

#include <QAction>
#include <QActionGroup>
#include <QFrame>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>
#include <QLayout>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/UserDefaults.h"
#include "platform/Value.h"
#include "ui/kit/CloseKeys.h"
#include "ui/kit/WindowPlacement.h"

namespace pelorin {

namespace {

// The content size while no pane shows, as when the stored identifier names none. display() drops
// this minimum once there is a pane.
constexpr int kEmptyWidth = 520;
constexpr int kEmptyHeight = 80;

}  // namespace

PreferencesWindow::PreferencesWindow(UserDefaults& defaults, QWidget* general, QWidget* browsers,
                                     QWidget* notifications, QWidget* parent)
    : QWidget(parent, Qt::Window),
      defaults_(defaults),
      general_(general),
      browsers_(browsers),
      notifications_(notifications) {
    setObjectName("preferencesWindow");
    setWindowTitle("Preferences");
    CloseKeys::install(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    toolbar_ = new QToolBar(this);
    toolbar_->setObjectName("toolbar");
    toolbar_->setMovable(false);
    toolbar_->setFloatable(false);
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    items_ = new QActionGroup(this);
    // Checking one item unchecks the others, so selectedItemIdentifier() has at most one to
    // report.
    items_->setExclusive(true);
    const std::pair<const char*, const char*> items[] = {
        {generalPreferencesItem, "General"},
        {browsersPreferencesItem, "Browsers"},
        {notificationsPreferencesItem, "Notifications"},
    };
    for (const auto& [identifier, title] : items) {
        QAction* action = toolbar_->addAction(title);
        action->setObjectName(QString(identifier) + "Item");
        action->setData(QString(identifier));
        action->setCheckable(true);
        items_->addAction(action);
        if (QWidget* button = toolbar_->widgetForAction(action)) {
            button->setObjectName(QString(identifier) + "ItemButton");
            button->setMinimumWidth(96);
        }
        // Connected to triggered and not toggled: setChecked() in displayPane() emits only
        // toggled, so checking an item from code neither stores it nor calls back into here.
        connect(action, &QAction::triggered, this, [this, id = QString(identifier)] { toolbarItemAction(id); });
    }
    toolbar_->layout()->setContentsMargins(12, 6, 12, 6);
    toolbar_->layout()->setSpacing(6);
    column->addWidget(toolbar_);
    rule_ = new QFrame(this);
    rule_->setFrameShape(QFrame::HLine);
    rule_->setFrameShadow(QFrame::Sunken);
    column->addWidget(rule_);

    // A pane taller or wider than the screen scrolls.
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName("preferencesScrollView");
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    content_ = new QWidget;
    content_->setObjectName("preferencesContentView");
    contentLayout_ = new QVBoxLayout(content_);
    contentLayout_->setContentsMargins(0, 0, 0, 0);
    contentLayout_->setSpacing(0);
    content_->setMinimumSize(kEmptyWidth, kEmptyHeight);
    scroll_->setWidget(content_);
    column->addWidget(scroll_, 1);
    resize(windowSizeForContent());
    // The panes become children of the content widget, and so are deleted with the window, but
    // stay out of its layout until display() adds one.
    for (QWidget* pane : {general_, browsers_, notifications_}) {
        pane->setParent(content_);
        pane->hide();
    }

    // The pane picked last, General the first time; an identifier that
    // names none shows nothing.
    if (!defaults_.hasKey(selectedPreferencePaneKey))
        displayPane(generalPreferencesItem);
    else if (const std::optional<std::string> stored = defaults_.stringForKey(selectedPreferencePaneKey))
        displayPane(QString::fromStdString(*stored));
}

PreferencesWindow::~PreferencesWindow() = default;

QString PreferencesWindow::selectedItemIdentifier() const {
    QAction* checked = items_->checkedAction();
    return checked ? checked->data().toString() : QString();
}

void PreferencesWindow::showWindow() {
    // Only the first call sizes and centres the window. Later ones leave its position to the user.
    if (!placed_) {
        placed_ = true;
        resize(windowSizeForContent());
        QRect frame = geometry();
        if (QScreen* screen = QGuiApplication::primaryScreen()) frame.moveCenter(screen->availableGeometry().center());
        WindowPlacement::placeOnScreen(*this, frame);
    }
    show();
    raise();
    activateWindow();
}

void PreferencesWindow::toolbarItemAction(const QString& identifier) {
    displayPane(identifier);
    defaults_.set(selectedPreferencePaneKey, Value(identifier.toStdString()));
}

// An unknown identifier matches no item and no pane, so whatever was showing stays.
void PreferencesWindow::displayPane(const QString& identifier) {
    for (QAction* action : items_->actions())
        if (action->data().toString() == identifier) action->setChecked(true);
    if (identifier == generalPreferencesItem)
        display(general_);
    else if (identifier == browsersPreferencesItem)
        display(browsers_);
    else if (identifier == notificationsPreferencesItem)
        display(notifications_);
}

void PreferencesWindow::display(QWidget* pane) {
    if (active_) {
        contentLayout_->removeWidget(active_);
        active_->hide();
    }
    active_ = pane;
    // The window takes the pane's size, within the screen; its top-left
    // corner stays put, so the bottom edge moves by the difference in
    // height, unless that would leave the screen.
    const QPoint topLeft = pos();
    // Without this the empty window's minimum would still count, and a pane 500 wide would get
    // 520.
    content_->setMinimumSize(0, 0);
    contentLayout_->addWidget(pane);
    pane->show();
    // Brings the layout up to date now, so that the size hint read on the next line is that of the
    // new pane.
    contentLayout_->activate();
    resize(windowSizeForContent());
    // Before the first showWindow() the window has no position worth keeping, and showWindow()
    // will centre it.
    if (placed_) {
        move(topLeft);
        WindowPlacement::placeOnScreen(*this);
    }
}

// For example, with 40 for toolbar and rule, a pane of 600 by 900 asks for 600 by 940. If the
// screen has room for 1000 by 700, the height is cut to 700, a scroll bar 16 wide makes the width
// 616, and that fits.
QSize PreferencesWindow::windowSizeForContent() const {
    const QSize pane = content_->sizeHint().expandedTo(content_->minimumSize());
    const int chrome = toolbar_->sizeHint().height() + rule_->sizeHint().height();
    QSize size(std::max(toolbar_->sizeHint().width(), pane.width()), chrome + pane.height());
    // Within the free area of the screen, without what the window manager
    // draws around the window.
    const QRect area = WindowPlacement::availableAreaFor(*this);
    if (area.isEmpty()) return size;
    // resize() does not count the window manager's frame, but the frame has to fit on the screen
    // too, so its size is taken off the room.
    const QSize decoration = frameGeometry().size() - geometry().size();
    const QSize room = area.size() - decoration;
    if (size.height() > room.height()) {
        size.setHeight(room.height());
        // Room for the scroll bar beside the pane.
        size.rwidth() += scroll_->verticalScrollBar()->sizeHint().width();
    }
    return size.boundedTo(room);
}

}  // namespace pelorin
