#include "ui/kit/WindowPlacement.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <limits>

namespace pelorin {

namespace {

long long areaOf(const QRect& r) { return r.isEmpty() ? 0 : static_cast<long long>(r.width()) * r.height(); }

long long squaredDistance(const QPoint& a, const QPoint& b) {
    const long long dx = a.x() - b.x();
    const long long dy = a.y() - b.y();
    return dx * dx + dy * dy;
}

// The start of a span of `length` moved into [low, low + room): as little as
// keeps it inside, its start at `low` when it is longer than the room.
int moveInto(int start, int length, int low, int room) {
    if (length >= room) return low;
    return std::clamp(start, low, low + room - length);
}

}  // namespace

QRect WindowPlacement::placeOnAreas(const QRect& frame, const std::vector<QRect>& areas, const QSize& minimum) {
    const QRect* best = nullptr;
    long long bestShare = 0;
    for (const QRect& area : areas) {
        const long long share = areaOf(area.intersected(frame));
        if (share > bestShare) {
            best = &area;
            bestShare = share;
        }
    }
    if (!best) {
        long long nearest = std::numeric_limits<long long>::max();
        for (const QRect& area : areas) {
            if (area.isEmpty()) continue;
            const long long d = squaredDistance(area.center(), frame.center());
            if (d < nearest) {
                best = &area;
                nearest = d;
            }
        }
    }
    if (!best) return frame;
    const QRect& area = *best;
    QSize size = frame.size().boundedTo(area.size());
    if (minimum.isValid()) size = size.expandedTo(minimum);
    return {moveInto(frame.x(), size.width(), area.x(), area.width()),
            moveInto(frame.y(), size.height(), area.y(), area.height()), size.width(), size.height()};
}

std::vector<QRect> WindowPlacement::availableAreas() {
    std::vector<QRect> areas;
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary) areas.push_back(primary->availableGeometry());
    for (QScreen* screen : QGuiApplication::screens())
        if (screen != primary) areas.push_back(screen->availableGeometry());
    return areas;
}

QRect WindowPlacement::availableAreaFor(const QWidget& window) {
    const std::vector<QRect> areas = availableAreas();
    if (areas.empty()) return {};
    const QRect placed = placeOnAreas(window.frameGeometry(), areas);
    for (const QRect& area : areas)
        if (area.contains(placed)) return area;
    return areas.front();
}

namespace {

// Places a window on the screen again once the window manager has put its
// frame around it (the frame's size is known only some time after the
// window shows, and no event says so): looks a few times a second, and
// gives up after a few seconds, as on a display without a window manager.
class FramedPlacement : public QObject {
public:
    // The window's property set while one looks.
    static constexpr const char* watching = "pelorinWatchedForItsFrame";

    // `size`: the window's size as placed; a window someone else resizes
    // meanwhile is theirs to place.
    FramedPlacement(QWidget& window, QSize size) : QObject(&window), window_(&window), size_(size) {
        window.setProperty(watching, true);
        auto* timer = new QTimer(this);
        timer->setInterval(std::chrono::milliseconds(50));
        QObject::connect(timer, &QTimer::timeout, this, [this] { look(); });
        timer->start();
    }

private:
    void look() {
        if (!window_ || ++looks_ > 100 || window_->size() != size_) {
            end();
            return;
        }
        if (!window_->isVisible() || window_->frameGeometry() == window_->geometry()) return;
        end();
        WindowPlacement::placeOnScreen(*window_);
    }

    void end() {
        if (window_) window_->setProperty(watching, false);
        deleteLater();
    }

    QPointer<QWidget> window_;
    QSize size_;
    int looks_ = 0;
};

}  // namespace

void WindowPlacement::placeOnScreen(QWidget& window, const QRect& frame) {
    // What the window manager draws around the window (nothing known before
    // the window first shows).
    const QRect outer = window.frameGeometry();
    const QRect inner = window.geometry();
    const QMargins decoration(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                              outer.bottom() - inner.bottom());
    const QSize least = window.minimumSize() + QSize(decoration.left() + decoration.right(),
                                                    decoration.top() + decoration.bottom());
    const QRect placed = placeOnAreas(frame + decoration, availableAreas(), least) - decoration;
    if (placed.size() != window.size()) window.resize(placed.size());
    // A window's position is its outer frame's.
    window.move(placed.topLeft() - QPoint(decoration.left(), decoration.top()));
    if (outer == inner && !window.property(FramedPlacement::watching).toBool())
        new FramedPlacement(window, window.size());
}

void WindowPlacement::placeOnScreen(QWidget& window) { placeOnScreen(window, window.geometry()); }

QRect WindowPlacement::centredOver(const QSize& size, const QRect& over, const QRect& area) {
    QRect frame(QPoint(0, 0), size);
    if (!over.isEmpty())
        frame.moveCenter(over.center());
    else if (!area.isEmpty())
        frame.moveCenter(area.center());
    return frame;
}

void WindowPlacement::placeOver(QWidget& window, const QWidget* over) {
    // A window not shown yet has the size its layout will give it.
    const QSize size =
        window.isVisible() || window.testAttribute(Qt::WA_Resized)
            ? window.size()
            : window.sizeHint().expandedTo(window.minimumSize()).boundedTo(window.maximumSize());
    const QWidget* host = over ? over->window() : nullptr;
    const std::vector<QRect> areas = availableAreas();
    const QRect hostFrame = host && host->isVisible() ? host->frameGeometry() : QRect();
    placeOnScreen(window, centredOver(size, hostFrame, areas.empty() ? QRect() : areas.front()));
}

}  // namespace pelorin
