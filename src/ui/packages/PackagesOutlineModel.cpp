/*
 * Presents a tree of package rows to Qt item views, with groups and packages as parents and nested
 * rows as children. Each index carries a raw pointer to its row, and every lookup starts by
 * turning that pointer back into a row. The rows themselves are owned by the shared pointers in
 * outlineData_ and in their parents' child lists, so structural changes must be bracketed by a
 * model reset. data() then derives text, colour, font and height from the row's current state,
 * with cellType and cellText deciding which state wins.
 */
#include "ui/packages/PackagesOutlineModel.h"

#include <QDateTime>
#include <QFont>
#include <QLocale>

#include "packages/PackageRegistry.h"
#include "ui/kit/Palette.h"

namespace pelorin {

namespace {

// Seconds from 1 January 1970 to 1 January 2001.
constexpr double kReferenceDateOffset = 978307200.0;

QString q(const std::string& text) { return QString::fromStdString(text); }

// The offset moves the date onto the Unix epoch and the factor turns seconds into milliseconds: 0
// becomes 978307200000, midnight UTC on 1 January 2001. QDateTime reads this in local time, so
// west of Greenwich the same value shows as 31 December 2000.
QString formattedDate(const Date& date) {
    const auto ms = static_cast<qint64>((date.secondsSinceReferenceDate + kReferenceDateOffset) * 1000.0);
    return QLocale().toString(QDateTime::fromMSecsSinceEpoch(ms).date(), QLocale::ShortFormat);
}

QString formattedSize(const FileSize& size) { return q(size.formattedValue + " " + size.suffix); }

}  // namespace

// The two groups are kept so that rows can be recognised by address later. They are not added to
// outlineData_, so they appear only if setOutlineData is given them.
PackagesOutlineModel::PackagesOutlineModel(PackageRow installedGroup, PackageRow favoritesGroup,
                                           QObject* parent)
    : QAbstractItemModel(parent),
      installedGroup_(std::move(installedGroup)),
      favoritesGroup_(std::move(favoritesGroup)) {}

// The swap may free the old rows while views still hold indexes pointing at them. The reset makes
// views drop those indexes, and with them their selection and expansion.
void PackagesOutlineModel::setOutlineData(std::vector<PackageRow> rows) {
    beginResetModel();
    outlineData_ = std::move(rows);
    endResetModel();
}

// For rows changed in place: the tree is the same object, but views must query everything again.
void PackagesOutlineModel::reloadData() {
    beginResetModel();
    endResetModel();
}

// The strings differ from the enum names in places, such as "lastUpdated" for releasedColumn. An
// unknown column still gives a string literal, not a null pointer.
const char* PackagesOutlineModel::columnIdentifier(int column) {
    switch (column) {
        case nameColumn:
            return "name";
        case descriptionColumn:
            return "description";
        case versionColumn:
            return "version";
        case releasedColumn:
            return "lastUpdated";
        case fileSizeColumn:
            return "fileSize";
        default:
            return "";
    }
}

void PackagesOutlineModel::setHeaderTitle(int column, const QString& title) {
    // An unchanged title returns early too, so repeated calls emit no signal.
    if (column < 0 || column >= columnCount_ || headers_[column] == title) return;
    headers_[column] = title;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

PackageTableRowData* PackagesOutlineModel::rowFor(const QModelIndex& index) const {
    return index.isValid() ? static_cast<PackageTableRowData*>(index.internalPointer()) : nullptr;
}

// Gives the caller shared ownership, so the row outlives a later reset, which the raw pointer from
// rowFor does not promise. The row must already be owned by a shared pointer.
PackageRow PackagesOutlineModel::sharedRowFor(const QModelIndex& index) const {
    PackageTableRowData* row = rowFor(index);
    return row ? row->shared_from_this() : nullptr;
}

// The result refers to a vector inside the parent or the model, so it must not be kept across a
// change of rows. The row must not be null.
const std::vector<PackageRow>& PackagesOutlineModel::siblingsOf(const PackageTableRowData* row) const {
    if (PackageRow parent = row->parent()) {
        // A group row not shown at the top level has no place in the model.
        return parent->children();
    }
    return outlineData_;
}

// Searches the siblings by address, so an equal but separate row object does not match. The cost
// grows with the number of siblings.
QModelIndex PackagesOutlineModel::indexFor(const PackageTableRowData* row, int column) const {
    if (!row) return {};
    const std::vector<PackageRow>& siblings = siblingsOf(row);
    for (std::size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i].get() == row)
            return createIndex(static_cast<int>(i), column, const_cast<PackageTableRowData*>(row));
    return {};
}

QModelIndex PackagesOutlineModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column < 0 || column >= columnCount_) return {};
    // An invalid parent stands for the root, whose children are the top-level rows.
    const std::vector<PackageRow>& rows = parent.isValid() ? rowFor(parent)->children() : outlineData_;
    if (row >= static_cast<int>(rows.size())) return {};
    return createIndex(row, column, rows[static_cast<std::size_t>(row)].get());
}

QModelIndex PackagesOutlineModel::parent(const QModelIndex& child) const {
    PackageTableRowData* row = rowFor(child);
    if (!row) return {};
    PackageRow parent = row->parent();
    if (!parent) return {};
    // A top-level row's parent is the root, even when it sits in a group
    // that is not shown.
    for (const PackageRow& top : outlineData_)
        if (top.get() == row) return {};
    // The parent is sought among its own siblings. A parentless group is looked up in
    // outlineData_, and if it is absent the child reports the root.
    return indexFor(parent.get());
}

int PackagesOutlineModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) return static_cast<int>(outlineData_.size());
    // Only column 0 has children, as Qt tree models expect: a group with three packages answers 3
    // for column 0 and 0 for column 1.
    if (parent.column() != 0) return 0;
    return static_cast<int>(rowFor(parent)->children().size());
}

int PackagesOutlineModel::columnCount(const QModelIndex&) const { return columnCount_; }

// The order of the tests sets the priority. Shadowing beats an update, and an update beats plain
// installed; testing installedVersion earlier would hide the update states. Any update type other
// than breaking counts as safe.
PackagesOutlineCellViewType PackagesOutlineModel::cellType(const PackageTableRowData& row) const {
    using T = PackagesOutlineCellViewType;
    if (row.isGroup) {
        if (&row == installedGroup_.get()) return T::installed;
        if (&row == favoritesGroup_.get()) return T::favorite;
        return T::searchResult;
    }
    if (!row.shadowedInstalledWrapper.expired()) return T::disabled;
    if (row.availableUpdate)
        return row.availableUpdate->updateType == PackageUpdateType::breaking
                   ? T::installedWithBreakingUpdateAvailable
                   : T::installedWithSafeUpdateAvailable;
    if (row.installedVersion) return T::installed;
    PackageRow parent = row.parent();
    if (parent && parent == favoritesGroup_) return T::favorite;
    // Reached by rows that are not installed. Under any group but favorites they count as search
    // results, while one nested in another package ends up undefined.
    if (parent && parent->isGroup) return T::searchResult;
    return T::undefined;
}

// Groups answer the same identifier for every column, whereas a placeholder has one only in the
// name column.
QString PackagesOutlineModel::cellIdentifier(const PackageTableRowData& row, int column) const {
    if (row.isGroup) {
        if (&row == installedGroup_.get()) return "installedGroupCellView";
        if (&row == favoritesGroup_.get()) return "favoritesGroupCellView";
        return "searchGroupCellView";
    }
    if (row.isPlaceholder) return column == nameColumn ? "placeholderCellView" : QString();
    switch (column) {
        case nameColumn:
            return row.children().empty() ? "nameSoloCellView" : "nameMultiCellView";
        case versionColumn:
            return "versionCellView";
        case releasedColumn:
            return "lastUpdatedCellView";
        case fileSizeColumn:
            return "fileSizeCellView";
        case descriptionColumn:
            return row.availableUpdate ? "updateAvailableCellView" : "descriptionCellView";
        default:
            return {};
    }
}

QString PackagesOutlineModel::cellText(const PackageTableRowData& row, int column) const {
    if (row.isGroup) return column == nameColumn ? q(row.groupTitle) : QString();
    if (row.isPlaceholder) return column == nameColumn ? q(row.placeholderTitle) : QString();
    const PackageRegistryInfo* info = row.registryInfo();
    switch (column) {
        case nameColumn:
            if (info) return q(info->uiName);
            return row.packageName ? q(*row.packageName) : QString("[Unknown]");
        case versionColumn:
            if (row.installedVersion) return q(*row.installedVersion);
            return info ? q(info->latestVersionTag) : QString("Unknown");
        case releasedColumn: {
            // An installed package shows the date of its installed version. If that is missing the
            // cell says "Unknown" and does not fall back to the registry's latest date, which
            // could belong to another version.
            std::optional<Date> date = row.installedVersion ? row.installedVersionReleaseDate()
                                                            : (info ? info->latestVersionDate : std::nullopt);
            return date ? formattedDate(*date) : QString("Unknown");
        }
        case fileSizeColumn:
            if (row.installedAllocatedSize) return formattedSize(*row.installedAllocatedSize);
            if (info && info->latestVersionSize) return formattedSize(*info->latestVersionSize);
            return "-";
        case descriptionColumn:
            if (!row.shadowedInstalledWrapper.expired()) {
                // The lock keeps the installed row alive while its version is read. Without a
                // version the general message below is used.
                PackageRow shadow = row.shadowedInstalledWrapper.lock();
                if (shadow && shadow->installedVersion)
                    return q("[Version " + *shadow->installedVersion + " is already installed.]");
                return "[This package is already installed.]";
            }
            // A pending update takes the place of the package's own description.
            if (row.availableUpdate) return q(row.availableUpdate->description());
            if (info && info->packageDescription) return q(*info->packageDescription);
            // Without the registry, an installed package says what its own
            // package.json says, as the inspector does.
            if (row.installedDescription && !row.installedDescription->empty())
                return q(*row.installedDescription);
            return "-";
        default:
            return {};
    }
}

QVariant PackagesOutlineModel::data(const QModelIndex& index, int role) const {
    PackageTableRowData* row = rowFor(index);
    if (!row) return {};
    switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole: {
            QString text = cellText(*row, index.column());
            // Tooltips otherwise repeat the cell text, and empty text becomes a null variant, so
            // no tooltip appears.
            if (role == Qt::ToolTipRole && (row->isGroup || row->isPlaceholder)) return {};
            return text.isEmpty() ? QVariant() : QVariant(text);
        }
        case CellIdentifierRole:
            return cellIdentifier(*row, index.column());
        case CellTypeRole:
            // Stored as a plain int, so readers of this role must cast it back to the enum.
            return static_cast<int>(cellType(*row));
        case Qt::ForegroundRole: {
            const Palette& p = Palette::current();
            switch (cellType(*row)) {
                case PackagesOutlineCellViewType::disabled:
                    return p.quaternaryLabelColor;
                case PackagesOutlineCellViewType::installedWithSafeUpdateAvailable:
                    return p.packageSafeUpdateIconColor;
                case PackagesOutlineCellViewType::installedWithBreakingUpdateAvailable:
                    return p.packageBreakingUpdateIconColor;
                default:
                    // Placeholders have no cell type of their own, so they are told apart here.
                    return row->isPlaceholder ? p.secondaryLabelColor : p.primaryLabelColor;
            }
        }
        case Qt::FontRole:
            if (row->isGroup) {
                QFont font;
                font.setBold(true);
                return font;
            }
            return {};
        case Qt::SizeHintRole:
            // Only the height is meant: 36 for groups and 26 for other rows, with -1 leaving the
            // width open.
            return QSize(-1, row->isGroup ? 36 : 26);
        default:
            return {};
    }
}

QVariant PackagesOutlineModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount_) return {};
    if (role == Qt::DisplayRole) return headers_[section];
    return {};
}

Qt::ItemFlags PackagesOutlineModel::flags(const QModelIndex& index) const {
    PackageTableRowData* row = rowFor(index);
    if (!row) return Qt::NoItemFlags;
    // Groups, placeholders and rows standing for an installed package are
    // not selected.
    if (!row->isPackage() || !row->shadowedInstalledWrapper.expired()) return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

}  // namespace pelorin
