#pragma once
// The packages outline: a tree of PackageTableRowData rows over a
// PackagesOutlineModel, in the application's palette. A reload keeps each
// row's expansion as the row records it and the selection of the rows that
// are still there; a context menu opens only where the pane allows it (on
// package rows); a click on a group heading near the left edge opens or
// closes the group.
#include <QTreeView>

#include <functional>
#include <optional>

namespace pelorin {

class PackageTableRowData;
class PackagesOutlineModel;

class PackagesOutlineView : public QTreeView {
    Q_OBJECT
  public:
    // Clicks on a group heading closer than this to the left edge toggle it.
    static constexpr int groupToggleWidth = 130;

    explicit PackagesOutlineView(QWidget* parent = nullptr);

    void setPackagesModel(PackagesOutlineModel* model);
    PackagesOutlineModel* packagesModel() const { return model_; }

    // Reloads every row, then expands or collapses each as it records, and
    // selects again the rows still present.
    void reloadData();
    // Sizes every column but the stretching one to the widest of its
    // heading and the rows it shows, until the user sizes one by hand.
    void fitColumnsToContent();
    // Scrolls so that the row's top sits half a row below the top.
    void scrollRowToTop(const PackageTableRowData* row);

    // Whether a context menu opens over a row (null: below the rows).
    void setShouldShowMenuForRow(std::function<bool(PackageTableRowData*)> rule) {
        shouldShowMenu_ = std::move(rule);
    }
    // The row a context menu was opened over, while its menu is up.
    PackageTableRowData* clickedRow() const { return clickedRow_; }

signals:
    // A context menu is wanted at `globalPosition` (the pane shows it).
    void menuRequested(QPoint globalPosition);

  protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void applyPalette();
    void fitColumnsLater();

    bool applyingPalette_ = false;
    bool fitPosted_ = false;
    bool fitting_ = false;
    bool sizedByUser_ = false;
    bool headerPressed_ = false;
    PackagesOutlineModel* model_ = nullptr;
    std::function<bool(PackageTableRowData*)> shouldShowMenu_;
    PackageTableRowData* clickedRow_ = nullptr;
};

}  // namespace pelorin
