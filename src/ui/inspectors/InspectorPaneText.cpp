#include "ui/inspectors/InspectorPaneText.h"

#include <QEvent>
#include <QLabel>

#include "ui/kit/Palette.h"

namespace pelorin {

namespace {

QLabel* make(const char* name, QWidget* parent, int pixels, bool bold, bool wraps) {
    auto* label = new QLabel(parent);
    if (name) label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wraps);
    QFont font = label->font();
    font.setPixelSize(pixels);
    font.setBold(bold);
    label->setFont(font);
    return label;
}

void paintSecondary(QLabel* label) {
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, Palette::current().secondaryLabelColor);
    label->setPalette(colours);
}

// Gives a detail line the secondary colour again after the application's
// look changes.
class SecondaryColour : public QObject {
  public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ApplicationPaletteChange)
            if (auto* label = qobject_cast<QLabel*>(watched)) paintSecondary(label);
        return false;
    }
};

}  // namespace

QLabel* InspectorPaneText::title(const char* name, QWidget* parent) {
    return make(name, parent, 15, true, true);
}

QLabel* InspectorPaneText::detail(const char* name, QWidget* parent) {
    QLabel* label = make(name, parent, 12, false, true);
    paintSecondary(label);
    label->installEventFilter(new SecondaryColour(label));
    return label;
}

QLabel* InspectorPaneText::caption(const QString& text, QWidget* parent) {
    QLabel* label = make(nullptr, parent, 12, true, false);
    label->setText(text);
    return label;
}

}  // namespace pelorin
