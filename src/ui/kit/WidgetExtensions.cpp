/*
 * Walks a pop-up's items in order and selects the first whose stored identifier matches.
 */
#include "ui/kit/WidgetExtensions.h"

#include <QComboBox>

namespace pelorin {

namespace {

bool sameIdentifier(const QString& a, const QString& b) {
    // Equal texts skip the cost of normalising.
    if (a == b) return true;
    return a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

}  // namespace

bool selectItemWithIdentifier(QComboBox& popUp, const QString& identifier) {
    for (int i = 0; i < popUp.count(); ++i) {
        const QString id = popUp.itemData(i, kItemIdentifierRole).toString();
        // Items without an identifier read as empty text; an empty `identifier` must not select
        // them.
        if (!id.isEmpty() && sameIdentifier(id, identifier)) {
            popUp.setCurrentIndex(i);
            return true;
        }
    }
    return false;
}

}  // namespace pelorin
