#pragma once
// A row of the imports tables: the pane's background, a rounded selection
// (the accent colour when the table has the focus, the unemphasised
// selection colour otherwise) and no separators. It holds the row's cell.
#include <QWidget>

namespace pelorin {

class ImportsTableRowView : public QWidget {
    Q_OBJECT
  public:
    explicit ImportsTableRowView(QWidget* parent = nullptr);

    bool isSelected() const { return selected_; }
    bool isEmphasized() const { return emphasized_; }
    void setSelected(bool selected, bool emphasized);
    // The colour of the selection as drawn now.
    QColor selectionColour() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    bool selected_ = false;
    bool emphasized_ = false;
};

}  // namespace pelorin
