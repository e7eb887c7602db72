#pragma once
// The document of a scrolling page that holds one centred column: the
// column is columnMinimumWidth wide while the page is narrow, and the
// columnFlexibleWidthPercentage share of the page's width once that share is
// wider (from minimum ÷ percentage on: 666.67 points with 500 and 0.75). On
// a page narrower than the minimum the column keeps its width and overhangs
// both sides equally. It starts the top margin below the page's top and
// reaches down to the bottom margin. The left and right margins are kept
// but do not place the column.
//
// Put the page's content into columnView(); the document asks for the
// column's height (at the column's width) plus the margins.
#include <QMarginsF>
#include <QRectF>
#include <QWidget>

namespace pelorin {

class AutoWidthColumnDocumentView : public QWidget {
    Q_OBJECT
public:
    explicit AutoWidthColumnDocumentView(QWidget* parent = nullptr);

    QWidget* columnView() const { return column_; }

    void setColumnMinimumMargins(const QMarginsF& margins);
    void setColumnMinimumWidth(double width);

    // The page width from which the flexible width applies.
    static double threshold(double minimumWidth, double percentage);
    // The column's width on a page `viewWidth` wide.
    static double columnWidth(double viewWidth, double minimumWidth, double percentage);
    // The column's frame on a page of `view` size.
    static QRectF columnRect(QSizeF view, const QMarginsF& margins, double minimumWidth, double percentage);

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeColumn();
    int columnHeightFor(int columnWidth) const;

    QWidget* column_;
    QMarginsF margins_{15, 46, 15, 0};  // left, top, right, bottom
    double minimumWidth_ = 500;
    const double percentage_ = 0.75;
};

}  // namespace pelorin
