/*
 * Sets up the editor's look, cleans pasted text and keeps the line-number gutter in step with the
 * text. The gutter is a child widget lying in the viewport's left margin: a change in the number
 * of lines sets margin and gutter width anew, a resize fits its geometry, and scrolling or
 * repainting the text moves or repaints the numbers. paintGutter() does the drawing, since it
 * needs the editor's protected block geometry.
 */
#include "ui/kit/CodeTextView.h"

#include <QFontDatabase>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <cmath>

#include "ui/kit/CodeTextViewGutter.h"
#include "ui/kit/LookFollower.h"
#include "ui/kit/Palette.h"

namespace pelorin {

CodeTextView::CodeTextView(QWidget* parent) : QPlainTextEdit(parent), gutter_(new CodeTextViewGutter(this)) {
    setFont(codeFont());
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setAcceptDrops(false);
    setTabChangesFocus(false);
    // A tab stop is four spaces wide, measured in fractions of a pixel: a space of 7.2 gives 28.8,
    // where rounding first would give 28.
    setTabStopDistance(QFontMetricsF(codeFont()).horizontalAdvance(QLatin1Char(' ')) * 4);
    document()->setDocumentMargin(4);
    // Code reads on the code background of the look in force, and follows
    // a switch between looks.
    LookFollower::follow(this, [this] {
        const QColor background = Palette::current().sourceCodeBackgroundColor;
        QPalette p = palette();
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            p.setColor(group, QPalette::Base, background);
            // The text colour follows the background's lightness: below 128 it is white, from 128
            // up it is black.
            p.setColor(group, QPalette::Text, background.lightness() < 128 ? QColor(Qt::white) : QColor(Qt::black));
        }
        setPalette(p);
        // The gutter picks its colours while painting, so it has to be repainted to show the new
        // look.
        gutter_->update();
    });
    connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { updateGutterWidth(); });
    connect(this, &QPlainTextEdit::updateRequest, this,
            [this](const QRect& r, int dy) { updateGutter(r, dy); });
    // blockCountChanged reports changes only, so the width for the initial document is set here.
    updateGutterWidth();
}

QFont CodeTextView::codeFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(9.5);
    font.setStyleHint(QFont::Monospace);
    return font;
}

QString CodeTextView::straightenedQuotes(QString text) {
    text.replace(QChar(0x201D), QLatin1Char('"'));
    text.replace(QChar(0x201C), QLatin1Char('"'));
    text.replace(QChar(0x2018), QLatin1Char('\''));
    text.replace(QChar(0x2019), QLatin1Char('\''));
    return text;
}

int CodeTextView::textHeight(const QString& text) {
    const QFontMetricsF metrics(codeFont());
    const qsizetype lines = text.count(QLatin1Char('\n')) + 1;
    // The 8 is the document margin of 4 above and below the text, so it must change with the
    // margin set in the constructor. Two lines at a spacing of 15.5 give 31 + 8 = 39.
    return static_cast<int>(std::ceil(static_cast<double>(lines) * metrics.lineSpacing() + 8));
}

int CodeTextView::gutterWidth() const {
    return CodeTextViewGutter::widthForLineCount(blockCount(),
                                                 QFontMetrics(CodeTextViewGutter::numberFont()));
}

bool CodeTextView::canInsertFromMimeData(const QMimeData* source) const {
    return source && source->hasText();
}

// Only the characters of what was pasted, straightened and in the editor's
// style; inserted as one edit, so one undo takes the paste back.
void CodeTextView::insertFromMimeData(const QMimeData* source) {
    if (!source || !source->hasText()) return;
    const QString text = straightenedQuotes(source->text());
    if (text.isEmpty()) return;
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    // Replaces the selection, if there is one, inside the same edit block.
    cursor.insertText(text, currentCharFormat());
    cursor.endEditBlock();
    // textCursor() returned a copy, so the view's own cursor moves only when this one is set back.
    setTextCursor(cursor);
    ensureCursorVisible();
}

void CodeTextView::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    const QRect r = contentsRect();
    gutter_->setGeometry(QRect(r.left(), r.top(), gutterWidth(), r.height()));
}

void CodeTextView::updateGutterWidth() {
    // The margin keeps the viewport to the right of the gutter; without it the gutter would cover
    // the start of each line.
    setViewportMargins(gutterWidth(), 0, 0, 0);
    const QRect r = contentsRect();
    gutter_->setGeometry(QRect(r.left(), r.top(), gutterWidth(), r.height()));
}

void CodeTextView::updateGutter(const QRect& rect, int dy) {
    // A scroll shifts the numbers already drawn by the same distance as the text; otherwise just
    // the rows that changed in the text are repainted, over the gutter's full width.
    if (dy)
        gutter_->scroll(0, dy);
    else
        gutter_->update(0, rect.y(), gutter_->width(), rect.height());
}

// The numbers of the lines in view, each centred on its line's first row
// and 5 points from the gutter's right edge.
void CodeTextView::paintGutter(QPaintEvent* event) {
    // Qt allows painting on a widget only during that widget's own paint event, so this must be
    // called from the gutter's, not the editor's.
    QPainter painter(gutter_);
    const Palette& colours = Palette::current();
    painter.fillRect(event->rect(), colours.sourceCodeRulerBackgroundColor);
    painter.setFont(CodeTextViewGutter::numberFont());
    painter.setPen(Palette::readableOn(colours.secondaryLabelColor, colours.sourceCodeRulerBackgroundColor));
    // Starting at the first visible block and stopping below the area to repaint keeps the work to
    // the lines in view, however long the script is.
    QTextBlock block = firstVisibleBlock();
    int number = block.blockNumber();
    // Block geometry is in document coordinates; the content offset turns it into viewport
    // coordinates, which share their top with the gutter.
    qreal top = blockBoundingGeometry(block).translated(contentOffset()).top();
    while (block.isValid() && top <= event->rect().bottom()) {
        const QRectF box = blockBoundingRect(block);
        if (block.isVisible() && top + box.height() >= event->rect().top()) {
            // A block without laid-out lines has no first row to measure, so its whole height is
            // used.
            const qreal firstRow = block.layout() && block.layout()->lineCount() > 0
                                       ? block.layout()->lineAt(0).height()
                                       : box.height();
            const QRectF label(0, top, gutter_->width() - 5, firstRow);
            // Block numbers start at 0, line numbers at 1.
            painter.drawText(label, Qt::AlignRight | Qt::AlignVCenter, QString::number(number + 1));
        }
        // Advanced for skipped blocks too, so that later numbers stay beside their lines.
        top += box.height();
        block = block.next();
        ++number;
    }
}

}  // namespace pelorin
