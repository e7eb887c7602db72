#pragma once
// Small operations on Qt's widgets that the panes share: a button's title
// colour, showing a menu at a control, finding menu items and pop-up items
// by identifier, and centring a window on a screen.
//
// A menu item's identifier is its action's object name; a pop-up item's is
// the text stored in its kItemIdentifierRole data. Identifiers compare
// exactly (case-sensitive), after Unicode canonical composition, so a
// composed and a decomposed "é" are the same identifier.
#include <QColor>
#include <QPoint>
#include <QRect>
#include <QString>
#include <optional>

class QAbstractButton;
class QAction;
class QComboBox;
class QMenu;
class QScreen;
class QWidget;

namespace pelorin {

// The item data role that holds a pop-up item's identifier.
inline constexpr int kItemIdentifierRole = Qt::UserRole + 40;

// The colour of a button's title; none when the button has no title.
std::optional<QColor> buttonTextColor(const QAbstractButton& button);
void setButtonTextColor(QAbstractButton& button, const QColor& colour);

// Where a menu shown at `view` opens, in screen coordinates: below it for a
// pull-down menu, over it otherwise.
QPoint menuPosition(const QWidget& view, bool pullsDown);
// Shows `menu` at `view` as a pop-up or pull-down menu would; the menu
// itself is left as it is.
void popUpMenu(QMenu& menu, const QWidget& view, bool pullsDown);

// The first item with `identifier` in a depth-first walk in menu order: an
// item comes before the items of its own submenu, and the submenu of an
// earlier item before later items. Items without an identifier are passed
// over, their submenus searched. None when nothing matches.
QAction* menuItemWithIdentifier(const QMenu& menu, const QString& identifier);
// Selects the pop-up's first item with `identifier`; false, and the
// selection unchanged, when there is none.
bool selectItemWithIdentifier(QComboBox& popUp, const QString& identifier);

// The frame of a `frame`-sized window centred in `available`; it may reach
// outside when it is larger.
QRect centredFrame(const QRect& available, const QRect& frame);
// Moves a window to the middle of the screen's available area (the primary
// screen when none is given), keeping its size.
void centerOnScreen(QWidget& window, QScreen* screen = nullptr);

}  // namespace pelorin
