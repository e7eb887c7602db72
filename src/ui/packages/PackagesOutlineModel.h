#pragma once
// The packages outline's rows and cells: the top-level rows (the groups the
// pane shows) with their subtrees, five columns (name, description, version,
// released, file size, whose identifiers are the sort keys), each cell's
// text, its kind of cell and its colour. The pane owns the rows and tells
// the model when to read them again.
#include <QAbstractItemModel>

#include <vector>

#include "ui/packages/PackageTableRowData.h"

namespace pelorin {

// How a cell draws: which palette colour its text and icon take.
enum class PackagesOutlineCellViewType {
    undefined = 0,
    disabled = 1,
    installed = 2,
    installedWithSafeUpdateAvailable = 3,
    installedWithBreakingUpdateAvailable = 4,
    favorite = 5,
    searchResult = 6,
};

class PackagesOutlineModel : public QAbstractItemModel {
  public:
    enum Column {
        nameColumn = 0,
        descriptionColumn,
        versionColumn,
        releasedColumn,
        fileSizeColumn,
        columnCount_
    };
    enum Role {
        // The cell's identifier ("nameSoloCellView", "placeholderCellView" ...).
        CellIdentifierRole = Qt::UserRole + 1,
        // PackagesOutlineCellViewType as an int.
        CellTypeRole,
    };

    PackagesOutlineModel(PackageRow installedGroup, PackageRow favoritesGroup, QObject* parent = nullptr);

    // The top-level rows; the model is reset.
    void setOutlineData(std::vector<PackageRow> rows);
    const std::vector<PackageRow>& outlineData() const { return outlineData_; }
    // Reads every row again (after the rows changed below the top level).
    void reloadData();

    static const char* columnIdentifier(int column);
    void setHeaderTitle(int column, const QString& title);

    PackageTableRowData* rowFor(const QModelIndex& index) const;
    PackageRow sharedRowFor(const QModelIndex& index) const;
    QModelIndex indexFor(const PackageTableRowData* row, int column = 0) const;

    // What a cell shows and how, for a row and a column.
    QString cellText(const PackageTableRowData& row, int column) const;
    QString cellIdentifier(const PackageTableRowData& row, int column) const;
    PackagesOutlineCellViewType cellType(const PackageTableRowData& row) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

  private:
    const std::vector<PackageRow>& siblingsOf(const PackageTableRowData* row) const;

    PackageRow installedGroup_;
    PackageRow favoritesGroup_;
    std::vector<PackageRow> outlineData_;
    QString headers_[columnCount_] = {"Package Name", "Description", "Version", "Released", "Size"};
};

}  // namespace pelorin
