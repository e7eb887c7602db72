#pragma once
// Keeping a window on the screens there are: a frame (restored from an
// earlier run, or grown by a window's content) is given the screen that
// holds most of it, no larger than that screen's free area, and moved until
// it lies wholly inside it. Main thread only.
#include <QRect>

#include <vector>

class QWidget;

namespace pelorin {

class WindowPlacement {
public:
    // `frame` placed among `areas` (the screens' free areas, the primary
    // one first): on the area that holds the largest part of it, or the
    // one whose centre is nearest when it touches none; no larger than
    // that area but never below `minimum`; moved as little as keeps it
    // inside the area (a frame larger than its area keeps its top-left
    // corner at the area's). Without areas, the frame as it is.
    static QRect placeOnAreas(const QRect& frame, const std::vector<QRect>& areas, const QSize& minimum = QSize());

    // The free areas of the screens there are now, the primary one first.
    static std::vector<QRect> availableAreas();

    // The free area of the screen that holds most of the window (the
    // primary screen's when none does); empty when there is no screen.
    static QRect availableAreaFor(const QWidget& window);

    // Moves and, where it must, shrinks a window onto the screen that holds
    // most of it. `frame` is the window's geometry (without the frame the
    // window manager draws); that frame's margins, once known, are kept
    // room for. A window the window manager has not framed yet is placed
    // again once it has, so that its frame too lies on the screen.
    static void placeOnScreen(QWidget& window, const QRect& frame);
    static void placeOnScreen(QWidget& window);

    // Where a window of `size` opens over `over` (the frame of the window
    // it belongs to): centred on it; without one, centred on `area`.
    static QRect centredOver(const QSize& size, const QRect& over, const QRect& area);
    // Moves a window (shown or not) over the middle of `over`'s window, or
    // of the primary screen without one, and onto the screen.
    static void placeOver(QWidget& window, const QWidget* over);
};

}  // namespace pelorin
