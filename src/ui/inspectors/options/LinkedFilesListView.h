#pragma once
// A table of linked files in a language pane's "Linked Files": every row is
// an ImportsTableRowView holding an ImportsTableCellView (the file's
// icon and name, the "In File" pill, the syntax-check box), coloured by the
// row's selection and whether the table has the focus. A row that carries
// a file can be dragged out (a copy of its file for other applications);
// a double click opens or reveals the file the row stands for. The table
// drops its selection when the keyboard moves elsewhere, and hands Delete
// and Backspace to its delete handler when it has one. Main thread.
#include <QListWidget>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace pelorin {

class ImportsTableRowView;
class ImportsTableCellView;

class LinkedFilesListView : public QListWidget {
    Q_OBJECT
public:
    struct Row {
        QString text;
        QString targetPath;  // what a double click opens or reveals; empty: nothing
        QString dragPath;    // the file a drag of the row carries; empty: no drag
        std::int64_t link = 0;  // the object identifier of the row's import link
        bool showsCheckbox = false;
        bool checked = false;
        bool inFile = false;  // the "In File" pill
    };

    // The item data roles of a row's paths and link.
    static constexpr int pathRole = Qt::UserRole + 1;
    static constexpr int targetPathRole = Qt::UserRole + 2;
    static constexpr int linkRole = Qt::UserRole + 3;
    static constexpr int rowHeight = 24;

    explicit LinkedFilesListView(QWidget* parent = nullptr);

    void setRows(const std::vector<Row>& rows);
    ImportsTableCellView* cellAt(int row) const;
    ImportsTableRowView* rowViewAt(int row) const;

    // Whether a drag may start now (none while the model is busy).
    void setMayDrag(std::function<bool()> mayDrag) { mayDrag_ = std::move(mayDrag); }
    // A row's check box was clicked: the row and whether it is now on.
    void setCheckboxHandler(std::function<void(int row, bool on)> handler) { checkbox_ = std::move(handler); }
    // A row was double clicked: the path it stands for.
    void setOpenHandler(std::function<void(const QString& path)> handler) { open_ = std::move(handler); }
    // Delete or Backspace was pressed: the selected rows, in order.
    void setDeleteHandler(std::function<void(const std::vector<int>& rows)> handler) {
        delete_ = std::move(handler);
    }

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override;
    QStringList mimeTypes() const override;
    // A drag of `row` from this table ended on `target` (null: outside
    // the application).
    virtual void dragFinished(const QObject* target, int row);

private:
    void restyle();

    std::function<bool()> mayDrag_;
    std::function<void(int, bool)> checkbox_;
    std::function<void(const QString&)> open_;
    std::function<void(const std::vector<int>&)> delete_;
};

}  // namespace pelorin
