/*
 * Holds the views a pane owns, looks up controls in them by object name, and reports the expected
 * names that the lookup cannot find.
 */
#include "ui/inspectors/FileInspectorChildPane.h"

#include <QWidget>

namespace pelorin {

FileInspectorChildPane::FileInspectorChildPane(std::string interfaceName, FileInspectorPane& parentController)
    : interfaceName_(std::move(interfaceName)), parent_(parentController) {}

FileInspectorChildPane::~FileInspectorChildPane() {
    // If one view was the child of another, deleting the parent has already nulled its QPointer,
    // so nothing is deleted twice.
    for (QPointer<QWidget>& view : views_) delete view.data();
}

QWidget* FileInspectorChildPane::outlet(const QString& name) const {
    for (const QPointer<QWidget>& view : views_) {
        if (!view) continue;
        // The view's own name is tested first because findChild() looks at descendants only.
        if (view->objectName() == name) return view.data();
        if (auto* found = view->findChild<QWidget*>(name)) return found;
    }
    return nullptr;
}

std::vector<QString> FileInspectorChildPane::missingOutlets() const {
    std::vector<QString> missing;
    for (const QString& name : outletNames())
        if (!outlet(name)) missing.push_back(name);
    return missing;
}

}  // namespace pelorin
