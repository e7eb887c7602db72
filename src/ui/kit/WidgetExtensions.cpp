#include "ui/kit/WidgetExtensions.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QWidget>

namespace pelorin {

namespace {

bool sameIdentifier(const QString& a, const QString& b) {
    if (a == b) return true;
    return a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

}  // namespace

std::optional<QColor> buttonTextColor(const QAbstractButton& button) {
    if (button.text().isEmpty()) return std::nullopt;
    return button.palette().color(QPalette::ButtonText);
}

void setButtonTextColor(QAbstractButton& button, const QColor& colour) {
    QPalette palette = button.palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::ButtonText, colour);
        palette.setColor(group, QPalette::WindowText, colour);
    }
    button.setPalette(palette);
}

QPoint menuPosition(const QWidget& view, bool pullsDown) {
    return view.mapToGlobal(pullsDown ? QPoint(0, view.height()) : QPoint(0, 0));
}

void popUpMenu(QMenu& menu, const QWidget& view, bool pullsDown) { menu.popup(menuPosition(view, pullsDown)); }

QAction* menuItemWithIdentifier(const QMenu& menu, const QString& identifier) {
    for (QAction* action : menu.actions()) {
        if (!action->objectName().isEmpty() && sameIdentifier(action->objectName(), identifier)) return action;
        if (QMenu* submenu = action->menu()) {
            if (QAction* found = menuItemWithIdentifier(*submenu, identifier)) return found;
        }
    }
    return nullptr;
}

bool selectItemWithIdentifier(QComboBox& popUp, const QString& identifier) {
    for (int i = 0; i < popUp.count(); ++i) {
        const QString id = popUp.itemData(i, kItemIdentifierRole).toString();
        if (!id.isEmpty() && sameIdentifier(id, identifier)) {
            popUp.setCurrentIndex(i);
            return true;
        }
    }
    return false;
}

QRect centredFrame(const QRect& available, const QRect& frame) {
    const int x = available.x() + (available.width() - frame.width()) / 2;
    const int y = available.y() + (available.height() - frame.height()) / 2;
    return {QPoint(x, y), frame.size()};
}

void centerOnScreen(QWidget& window, QScreen* screen) {
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    window.move(centredFrame(screen->availableGeometry(), window.frameGeometry()).topLeft());
}

}  // namespace pelorin
