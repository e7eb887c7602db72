#pragma once
// One row's content in the imports and imported-by tables of the language
// panes: a file icon, the linked file's name, an "In File" pill and a
// shield check box (whether syntax checking follows the link; it is a
// direct child of the cell). The pane sets the name, the check box, the
// pill and the link the row stands for; the cell colours itself from the
// row's selection and emphasis.
#include <QPixmap>
#include <QWidget>
#include <cstdint>

#include "ui/kit/KitImage.h"

class QLabel;

namespace pelorin {

class ShieldCheckboxButton;

class ImportsTableCellView : public QWidget {
    Q_OBJECT
public:
    static constexpr int nameInsetWithPill = 62;
    static constexpr int nameInset = 10;
    explicit ImportsTableCellView(QWidget* parent = nullptr);

    QLabel* textField() const { return name_; }
    ShieldCheckboxButton* checkSyntaxCheckbox() const { return check_; }
    // The import link the row shows (its object identifier).
    std::int64_t objectValue() const { return link_; }
    void setObjectValue(std::int64_t link) { link_ = link; }

    bool drawInFileLabel() const { return drawInFile_; }
    void setDrawInFileLabel(bool draw);
    // Where the pill is drawn, while it is.
    QRect pillRect() const;

    void setRowState(bool selected, bool emphasized);
    bool isRowSelected() const { return selected_; }

    // The picture of the row while it is dragged: its contents over a grey
    // rounded rectangle.
    QPixmap draggingImage() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    void colour();

    QLabel* name_;
    ShieldCheckboxButton* check_;
    KitImage icon_;
    std::int64_t link_ = 0;
    bool drawInFile_ = false;
    bool selected_ = false;
    bool emphasized_ = false;
};

}  // namespace pelorin
