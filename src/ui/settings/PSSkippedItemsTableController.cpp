#include "ui/settings/PSSkippedItemsTableController.h"

#include <QCollator>

#include <algorithm>

#include "ui/kit/StaticListModel.h"
#include "ui/kit/StaticListTableView.h"

namespace pelorin {

namespace {

// The entry without what is neither letter nor digit at its ends.
QString sortKey(const QString& entry) {
    qsizetype begin = 0;
    qsizetype end = entry.size();
    while (begin < end && !entry[begin].isLetterOrNumber()) ++begin;
    while (end > begin && !entry[end - 1].isLetterOrNumber()) --end;
    return entry.mid(begin, end - begin);
}

}  // namespace

PSSkippedItemsTableController::PSSkippedItemsTableController(StaticListTableView* tableView,
                                                             std::function<void(const std::string&)> save,
                                                             QObject* parent)
    : QObject(parent), table_(tableView), model_(new StaticListModel(this)), save_(std::move(save)) {
    model_->setNewEntryPlaceholder("NewSkippedItem");
    model_->setColumnTitle("Skipped Folders");
    table_->setListModel(model_);
    connect(model_, &StaticListModel::entriesEdited, this, [this] {
        if (save_) save_(join(model_->entries()));
    });
}

QStringList PSSkippedItemsTableController::parse(const std::string& raw) {
    QStringList parts = QString::fromStdString(raw).split(',');
    QCollator collator;
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(parts.begin(), parts.end(), [&collator](const QString& a, const QString& b) {
        return collator.compare(sortKey(a), sortKey(b)) > 0;
    });
    QStringList entries;
    for (const QString& part : parts) {
        const QString trimmed = part.trimmed();
        if (!trimmed.isEmpty()) entries.push_back(trimmed);
    }
    return entries;
}

std::string PSSkippedItemsTableController::join(const QStringList& entries) {
    return entries.join(',').toStdString();
}

void PSSkippedItemsTableController::reloadWithRawSkippedItemsString(const std::string& raw) {
    model_->setEntries(parse(raw));
}

}  // namespace pelorin
