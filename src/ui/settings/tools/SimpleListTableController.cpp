#include "ui/settings/tools/SimpleListTableController.h"

#include <QWidget>

#include "ui/kit/StaticListModel.h"
#include "ui/kit/StaticListTableView.h"
#include "ui/settings/SettingsBindingTarget.h"

namespace pelorin {

SimpleListTableController::SimpleListTableController(QWidget* parent, const QString& objectName,
                                                     const QString& placeholder)
    : QObject(parent) {
    model_ = new StaticListModel(this);
    model_->setNewEntryPlaceholder(placeholder);
    table_ = new StaticListTableView(parent);
    table_->setObjectName(objectName);
    table_->setListModel(model_);
    connect(model_, &StaticListModel::entriesEdited, this, [this] { pushTableDataToTruthSource(); });
}

void SimpleListTableController::reload(std::shared_ptr<SettingsBindingTarget> target, std::string key) {
    target_ = std::move(target);
    key_ = std::move(key);
    QStringList entries;
    const Value stored = target_ ? target_->value(key_) : Value();
    if (const Value::Array* array = stored.arrayPtr())
        for (const Value& v : *array)
            if (v.isString()) entries << QString::fromStdString(*v.stringPtr());
    model_->setEntries(entries);
    table_->fitHeight();
}

void SimpleListTableController::pushTableDataToTruthSource() {
    if (!target_ || key_.empty()) return;
    Value::Array array;
    for (const QString& entry : model_->entries()) array.emplace_back(entry.toStdString());
    target_->setValue(key_, Value(std::move(array)));
    table_->fitHeight();
}

}  // namespace pelorin
