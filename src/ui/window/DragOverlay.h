#pragma once
// The overlay that covers the main window while folders are dragged over
// it: two drop areas, adding as projects above and as frameworks below,
// each with its picture, the dragged folder's name and a line saying what a
// drop adds. The area under the pointer is highlighted and decides what a
// drop means. It fades in and out, and never takes the mouse.
#include <QWidget>

class QGraphicsOpacityEffect;
class QPropertyAnimation;

namespace pelorin {

class DragOverlay : public QWidget {
    Q_OBJECT

public:
    enum Area { none = 0, projects = 1, frameworks = 2 };

    explicit DragOverlay(QWidget* parent);

    // The height that separates the two areas in an overlay `height` high,
    // measured from its bottom edge.
    static int cutoffFromBottom(int height);
    // The area a pointer `yFromTop` down an overlay `height` high is over.
    static Area areaAt(int height, int yFromTop);

    // Shows the overlay naming what is dragged (see DropRules).
    void showOverlay(const QString& descriptor, bool plural);
    void hideOverlay();
    void setActiveArea(Area area);
    Area activeArea() const { return activeArea_; }
    QString shownDescriptor() const { return descriptor_; }
    bool isPlural() const { return plural_; }
    // Shown, or fading in (not fading out or gone).
    bool isShowing() const { return showing_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void fadeTo(qreal opacity, int milliseconds);

    QString descriptor_ = QStringLiteral("\"Null\"");
    bool plural_ = false;
    Area activeArea_ = none;
    bool showing_ = false;
    QGraphicsOpacityEffect* opacity_;
    QPropertyAnimation* fade_;
};

}  // namespace pelorin
