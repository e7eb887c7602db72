#pragma once
// Pop-up items found by identifier, as the panes share them: a pop-up
// item's identifier is the text stored in its kItemIdentifierRole data.
// Identifiers compare exactly (case-sensitive), after Unicode canonical
// composition, so a composed and a decomposed "é" are the same identifier.
#include <QString>

class QComboBox;

namespace pelorin {

// The item data role that holds a pop-up item's identifier.
inline constexpr int kItemIdentifierRole = Qt::UserRole + 40;

// Selects the pop-up's first item with `identifier`; false, and the
// selection unchanged, when there is none.
bool selectItemWithIdentifier(QComboBox& popUp, const QString& identifier);

}  // namespace pelorin
