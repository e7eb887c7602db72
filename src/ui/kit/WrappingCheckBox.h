#pragma once
// A check box whose title wraps onto further lines when its column is
// narrower than the title, instead of cutting it. The box stays beside the
// first line; a click anywhere on the box or its title toggles it, and its
// text, state, signals and accessibility are those of a QCheckBox. In a
// layout it asks for the height its title needs at the width it gets.
// A title that is one long identifier ("removeUnknownsAndDefaults") can be
// let break where its words meet, at each capital after a small letter.
#include <QCheckBox>

namespace pelorin {

class WrappingCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit WrappingCheckBox(const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    // Where the title is drawn for a given size of the whole control.
    QRect textRect(const QSize& size) const;

    // Whether the title may also break before a capital that follows a
    // small letter (off by default).
    void setBreaksAtCaseChanges(bool breaks);
    bool breaksAtCaseChanges() const { return breaksAtCaseChanges_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    int textLeft() const;
    int indicatorHeight() const;
    // The title as it is laid out: with a break allowed at each case change
    // when asked for.
    QString shownText() const;

    bool breaksAtCaseChanges_ = false;
};

}  // namespace pelorin
