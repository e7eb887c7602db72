/*
 * Builds the frame of an npm install sheet and carries it from showing to closing. present()
 * attaches the dialog to a window, lets the subclass fill its controls through viewWillAppear(),
 * then opens it. The buttons lead either to cancelButtonAction() or to the subclass's
 * installButtonAction(), which can finish through perform().
 */
#include "ui/packages/PackageInstallSheet.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace pelorin {

PackageInstallSheet::PackageInstallSheet(Services services, QWidget* parent)
    : QDialog(parent), services_(std::move(services)) {
    setWindowModality(Qt::WindowModal);
}

void PackageInstallSheet::present(QWidget* window) {
    // Passing the current flags keeps this a dialog; setParent() with the parent alone would clear
    // the window type and embed the sheet in the window.
    if (window && parentWidget() != window) setParent(window, windowFlags());
    // Filled before open(), so the sheet doesn't appear with the choices of its last showing.
    viewWillAppear();
    open();
}

void PackageInstallSheet::cancelButtonAction() { done(QDialog::Rejected); }

LPProject* PackageInstallSheet::currentProject() const {
    return services_.currentProject ? services_.currentProject() : nullptr;
}

void PackageInstallSheet::perform(const PackageAction& action, LPProject* project) {
    if (services_.performPackageAction) services_.performPackageAction(action, project);
    done(QDialog::Accepted);
}

QLabel* PackageInstallSheet::addTitle() {
    auto* title = new QLabel(this);
    title->setObjectName("sheetTitleTextField");
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    title->setFont(bold);
    return title;
}

QCheckBox* PackageInstallSheet::addCheckbox(const char* text, const char* name) {
    auto* box = new QCheckBox(text, this);
    box->setObjectName(name);
    return box;
}

QHBoxLayout* PackageInstallSheet::addButtonRow() {
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("cancelButton");
    auto* install = new QPushButton("Install", this);
    install->setObjectName("installButton");
    install->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(install);
    connect(install, &QPushButton::clicked, this, [this] { installButtonAction(); });
    connect(cancel, &QPushButton::clicked, this, [this] { cancelButtonAction(); });
    return buttons;
}

QVBoxLayout* PackageInstallSheet::addColumn() {
    // Installs itself as the sheet's own layout, so call this once per sheet.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);
    return layout;
}

}  // namespace pelorin
