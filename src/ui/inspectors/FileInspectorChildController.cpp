/*
 * Keeps a named set of views for one child of the file inspector, finds controls in them by object
 * name, and deletes the views at the end.
 */
#include "ui/inspectors/FileInspectorChildController.h"

#include <QWidget>

namespace pelorin {

FileInspectorChildController::FileInspectorChildController(std::string interfaceName,
                                                           FileInspectorPane& parentController)
    : interfaceName_(std::move(interfaceName)), parent_(parentController) {}

FileInspectorChildController::~FileInspectorChildController() {
    // A QPointer turns null when its widget is destroyed elsewhere, so deleting it here is then a
    // no-op.
    for (QPointer<QWidget>& view : views_) delete view.data();
}

QWidget* FileInspectorChildController::outlet(const QString& name) const {
    for (const QPointer<QWidget>& view : views_) {
        if (!view) continue;
        if (view->objectName() == name) return view.data();
        // Searches all descendants; with duplicate names, the earliest view in views_ wins.
        if (auto* found = view->findChild<QWidget*>(name)) return found;
    }
    return nullptr;
}

std::vector<QString> FileInspectorChildController::missingOutlets() const {
    std::vector<QString> missing;
    for (const QString& name : outletNames())
        if (!outlet(name)) missing.push_back(name);
    return missing;
}

}  // namespace pelorin
