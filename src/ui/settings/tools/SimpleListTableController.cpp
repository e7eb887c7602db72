/*
 * Keeps an editable list of strings in step with the array at one settings key. reload fills the
 * model from the store and observes the key; the model's entriesEdited signal leads to
 * pushTableDataToTruthSource, which writes the whole array. shown_ holds the value last loaded or
 * written, and storedValueChanged reloads only when the store differs from it, so the list's own
 * writes do not reset the table.
 */
#include "ui/settings/tools/SimpleListTableController.h"

#include <QWidget>

#include "ui/kit/BindingSource.h"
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

SimpleListTableController::~SimpleListTableController() = default;

void SimpleListTableController::reload(std::shared_ptr<SettingsBindingTarget> target, std::string key) {
    observation_.cancel();
    source_.reset();
    target_ = std::move(target);
    key_ = std::move(key);
    if (target_ && !key_.empty()) {
        source_ = target_->source(key_);
        // Looked at on a later turn: the change may come on another thread
        // (user defaults) or from inside a write of this list.
        observation_ = source_->observe([this] {
            QMetaObject::invokeMethod(
                this, [this] { storedValueChanged(); }, Qt::QueuedConnection);
        });
    }
    QStringList entries;
    const Value stored = target_ ? target_->value(key_) : Value();
    shown_ = stored;
    // Elements that are not strings are passed over one by one: "a", 1, "b" shows a and b. A value
    // that is no array gives an empty list.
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
    // Set before the array is moved away, so the change check that follows this write finds
    // nothing new.
    shown_ = Value(array);
    target_->setValue(key_, Value(std::move(array)));
    table_->fitHeight();
}

void SimpleListTableController::storedValueChanged() {
    if (!target_ || key_.empty() || target_->value(key_) == shown_) return;
    reload(target_, key_);
}

}  // namespace pelorin
