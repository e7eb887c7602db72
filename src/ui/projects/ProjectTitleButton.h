#pragma once
// The current project's name at the top of the command pane: large light
// type, cut with an ellipsis before a small downward chevron that keeps
// its width at the right edge, centred vertically. The text takes the
// palette's primary label colour, the chevron the freestanding control
// stroke colour. Main thread.
#include <QAbstractButton>

namespace pelorin {

class ProjectTitleButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit ProjectTitleButton(QWidget* parent = nullptr);

    static constexpr int textHeight = 29;
    static constexpr int chevronWidth = 9;
    static constexpr int chevronHeight = 6;

    // Where the text and the chevron go in the button's bounds.
    QRect textRect() const;
    QRect chevronRect() const;
    // The title as drawn (cut to the text's width).
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace pelorin
