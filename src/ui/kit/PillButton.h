#pragma once
// The purple pill with a small x at its right end (the command pane shows it
// while file watching is paused): its title in bold white, darker while
// pressed. A click inside sends clicked().
#include <QAbstractButton>

#include "ui/kit/KitImage.h"

namespace pelorin {

class PillButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit PillButton(const QString& title = {}, QWidget* parent = nullptr);

    // The title's alignment between the left inset and the x.
    Qt::Alignment alignment() const { return alignment_; }

    QSize sizeHint() const override;

    // Where the title and the x go in a pill of `size`.
    static QRectF titleRect(QSizeF size);
    static QRectF xRect(QSizeF size);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    KitImage x_;
    KitImage xPressed_;
    Qt::Alignment alignment_ = Qt::AlignHCenter;
};

}  // namespace pelorin
