#pragma once
// A scroll area painted in one of the palette's surface colours: the
// application's background, the secondary pane colour or the tertiary pane
// colour. The colour is read from the palette at every paint, so a change
// of look shows at the next repaint without any wiring of its own.
//
// Give it its document with setDocumentView: the document then paints no
// background of its own and the colour shows behind it.
#include <QScrollArea>

namespace pelorin {

struct Palette;

class BackgroundScrollView : public QScrollArea {
    Q_OBJECT
public:
    enum class Shade { app, secondary, tertiary };

    explicit BackgroundScrollView(Shade shade, QWidget* parent = nullptr);

    Shade shade() const { return shade_; }
    static QColor colour(const Palette& palette, Shade shade);

    // Shows `document` (owned) in place of any earlier one.
    void setDocumentView(QWidget* document);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Shade shade_;
};

}  // namespace pelorin
