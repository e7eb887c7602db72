#pragma once
// The flat column header of the application's tables: a palette background
// (the app's or the secondary pane's), a thin separator at the right of
// every column that has more than 5 points of header to its right, a
// hairline along the top and the bottom, titles in the 11-point system font
// with the column's alignment, and for the sort column (the sort
// indicator's section) a bold title that ends 8 points before a chevron:
// pointing down when descending, up when ascending.
//
// The hairlines take the colour of the last column's rule: the separator
// colour when that column draws a separator, the background otherwise.
#include <QHeaderView>

namespace pelorin {

struct Palette;

class TableHeaderView : public QHeaderView {
public:
    enum class Background { appBackground = 0, secondaryPaneBackground = 1 };
    enum class SortStyle { none = 0, ascending = 1, descending = 2 };

    explicit TableHeaderView(QWidget* parent = nullptr);

    void setBackground(Background background);
    Background background() const { return background_; }
    QColor backgroundColour(const Palette& palette) const;

    SortStyle sortStyle(int logicalIndex) const;
    // Where the chevron of a sorted section goes, and its title.
    static QRect sortIndicatorRect(const QRect& section);
    static QRectF titleRect(const QRect& section, SortStyle style);
    // Whether a section ending at `sectionRight` draws its separator in a
    // header `headerWidth` wide.
    static bool drawsSeparator(int headerWidth, int sectionRight);

    QSize sizeHint() const override;

    static constexpr int kHeight = 24;

protected:
    void paintEvent(QPaintEvent* event) override;
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    Background background_ = Background::appBackground;
};

}  // namespace pelorin
