#include "ui/kit/FocusIndicator.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QToolButton>

#include "ui/kit/CommandButton.h"
#include "ui/kit/Palette.h"

namespace pelorin {

namespace {

// The ring, drawn over its control.
class FocusRing : public QWidget {
public:
    explicit FocusRing(QWidget* control) : QWidget(control) {
        setObjectName("focusRing");
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        round_ = qobject_cast<CommandButton*>(control) != nullptr;
    }
    void follow() {
        setGeometry(parentWidget()->rect());
        raise();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Palette::current().accentColor, 2));
        painter.setBrush(Qt::NoBrush);
        if (round_) {
            // Inside the button's own outline with a gap, so that it never
            // reads as the accent outline of a chosen button.
            painter.drawEllipse(CommandButton::circleRect(size()).adjusted(4, 4, -4, -4));
        } else {
            painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 3, 3);
        }
    }

private:
    bool round_ = false;
};

}  // namespace

FocusIndicator::FocusIndicator(QObject* parent) : QObject(parent) {
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { focusMoved(now); });
}

FocusIndicator::~FocusIndicator() { hide(); }

bool FocusIndicator::drawsFor(const QWidget& control) {
    // Standard buttons are drawn by the style, focus included. The
    // application's own tool buttons paint themselves, without it.
    if (qobject_cast<const QPushButton*>(&control) || qobject_cast<const QCheckBox*>(&control) ||
        qobject_cast<const QRadioButton*>(&control))
        return false;
    if (qobject_cast<const QToolButton*>(&control)) return control.metaObject() != &QToolButton::staticMetaObject;
    // A scrolled pane that takes the keyboard (to scroll) draws no frame of
    // its own to show it.
    return qobject_cast<const QAbstractButton*>(&control) || qobject_cast<const QAbstractItemView*>(&control) ||
           qobject_cast<const QScrollArea*>(&control);
}

QWidget* FocusIndicator::shownOn() const { return ring_ && ring_->isVisible() ? control_.data() : nullptr; }

QWidget* FocusIndicator::ring() const { return ring_ && ring_->isVisible() ? ring_.data() : nullptr; }

void FocusIndicator::focusMoved(QWidget* now) {
    hide();
    if (!now || !drawsFor(*now) || !now->window()->testAttribute(Qt::WA_KeyboardFocusChange)) return;
    control_ = now;
    auto* ring = new FocusRing(now);
    ring_ = ring;
    now->installEventFilter(this);
    ring->follow();
    ring->show();
}

void FocusIndicator::hide() {
    if (control_) control_->removeEventFilter(this);
    if (ring_) ring_->deleteLater();
    if (ring_) ring_->hide();
    control_.clear();
    ring_.clear();
}

bool FocusIndicator::eventFilter(QObject* watched, QEvent* event) {
    if (watched == control_ && ring_) {
        switch (event->type()) {
            case QEvent::Resize:
            case QEvent::ChildAdded:  // stays above what the control adds
                static_cast<FocusRing*>(ring_.data())->follow();
                break;
            case QEvent::Hide:
                ring_->hide();
                break;
            case QEvent::Show:
                if (control_->hasFocus()) ring_->show();
                break;
            default:
                break;
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace pelorin
