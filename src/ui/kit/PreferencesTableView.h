#pragma once
// The lists of the Preferences window and other settings screens: the
// secondary pane background whatever the palette given to the table says,
// no separators, and a selection drawn by its highlight style: none, the
// row filled edge to edge (the accent colour while the table has the focus
// in the active window, else the unemphasized selection colour), or as the
// style draws a source list's. Texts take the selection text colours in the
// selected rows of the last two styles, and the primary label colour
// elsewhere (so a selected row without a fill keeps readable text).
#include <QTableView>

namespace pelorin {

class PreferencesTableView : public QTableView {
public:
    enum class HighlightStyle { none = -1, regular = 0, sourceList = 1 };

    explicit PreferencesTableView(QWidget* parent = nullptr);

    void setHighlightStyle(HighlightStyle style);
    HighlightStyle highlightStyle() const { return style_; }

    // Whether the selection shows emphasized (see above).
    virtual bool isEmphasized() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    HighlightStyle style_ = HighlightStyle::regular;
};

}  // namespace pelorin
