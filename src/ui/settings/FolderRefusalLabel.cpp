#include "ui/settings/FolderRefusalLabel.h"

#include <QLabel>
#include <QPalette>

#include "ui/kit/LookFollower.h"
#include "ui/kit/Palette.h"

namespace pelorin::FolderRefusalLabel {

QLabel* make(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName("folderRefusalLabel");
    label->setWordWrap(true);
    LookFollower::paint(label, {{QPalette::WindowText, &Palette::errorTextColor}});
    label->hide();
    return label;
}

void show(QLabel* label, const std::optional<std::string>& reason) {
    label->setText(QString::fromStdString(reason.value_or("")));
    label->setVisible(reason.has_value());
}

}  // namespace pelorin::FolderRefusalLabel
