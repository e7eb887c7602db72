#include "ui/settings/PSVariablesTableController.h"

#include "ui/kit/StaticListTableView.h"

namespace pelorin {

PSVariablesTableController::PSVariablesTableController(StaticListTableView* tableView,
                                                       std::function<void(const std::vector<std::string>&)> save,
                                                       std::function<void()> nodeEnvEdited, QObject* parent)
    : QAbstractTableModel(parent), table_(tableView), save_(std::move(save)), nodeEnvEdited_(std::move(nodeEnvEdited)) {
    table_->setModel(this);
    connect(table_, &StaticListTableView::addItemClicked, this, [this] { add(); });
    connect(table_, &StaticListTableView::removeItemClicked, this, [this](int row) { remove(row); });
}

void PSVariablesTableController::reloadWithRawVariableStrings(const std::vector<std::string>& raw) {
    beginResetModel();
    items_ = EnvironmentVariableItem::entriesFromStrings(raw);
    endResetModel();
}

std::vector<std::string> PSVariablesTableController::stringifiedVariables() const {
    return EnvironmentVariableItem::stringifyEntries(items_);
}

void PSVariablesTableController::save() {
    if (save_) save_(stringifiedVariables());
}

void PSVariablesTableController::add() {
    table_->finishPendingEdit();
    const int row = static_cast<int>(items_.size());
    beginInsertRows({}, row, row);
    items_.emplace_back("NEW_ENV_VARIABLE", "new_value");
    endInsertRows();
    table_->editRow(row);
}

void PSVariablesTableController::remove(int row) {
    table_->finishPendingEdit();
    if (row < 0 || row >= static_cast<int>(items_.size())) return;
    const std::string name = items_[static_cast<std::size_t>(row)].name();
    beginResetModel();
    std::erase_if(items_, [&name](const EnvironmentVariableItem& item) { return item.name() == name; });
    endResetModel();
    save();
}

int PSVariablesTableController::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(items_.size()) + 1;
}

int PSVariablesTableController::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QVariant PSVariablesTableController::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(items_.size())) return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::AccessibleTextRole) return {};
    const EnvironmentVariableItem& item = items_[static_cast<std::size_t>(index.row())];
    return QString::fromStdString(index.column() == 0 ? item.name() : item.value());
}

bool PSVariablesTableController::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid() || index.row() >= static_cast<int>(items_.size())) return false;
    EnvironmentVariableItem& item = items_[static_cast<std::size_t>(index.row())];
    const std::string text = value.toString().toStdString();
    if (index.column() == 0)
        item.setName(text);
    else
        item.setValue(EnvironmentVariableItem::sanitizedValue(text));
    emit dataChanged(index, index);
    save();
    if (item.name() == "NODE_ENV" && nodeEnvEdited_) nodeEnvEdited_();
    return true;
}

Qt::ItemFlags PSVariablesTableController::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    if (index.row() >= static_cast<int>(items_.size())) return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

QVariant PSVariablesTableController::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    return section == 0 ? QStringLiteral("Name") : QStringLiteral("Value");
}

}  // namespace pelorin
