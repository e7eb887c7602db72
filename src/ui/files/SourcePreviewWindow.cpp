/*
 * Shows one source file at a time in a window with its own title bar, a notice line and a coloured
 * text area. showPreview() sets the title and file buttons and has a worker read the file; the
 * text returns to the GUI thread, appears plain, and is coloured afterwards in short slices. Each
 * request raises generation_, and the later steps compare their number with it, so an old file
 * never replaces a newer one. User actions go to a listener, and the window's frame is stored on
 * hiding and restored at the first showing.
 */
#include "ui/files/SourcePreviewWindow.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QScreen>
#include <QScrollBar>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/UserDefaults.h"
#include "shared/FileSize.h"
#include "ui/files/SourceHighlighter.h"
#include "ui/files/SourcePreviewTextView.h"
#include "ui/files/SourcePreviewTheme.h"
#include "ui/kit/WindowPlacement.h"

namespace pelorin {

namespace {

// A round title-bar button with a glyph drawn in the window's dark bar.
class TitlebarButton : public QAbstractButton {
public:
    enum class Glyph { close, zoom, previous, next };

    TitlebarButton(Glyph glyph, const QString& description, QWidget* parent)
        : QAbstractButton(parent), glyph_(glyph) {
        setAccessibleName(description);
        setToolTip(description);
        // A focused button would take Space as a click. Without focus, a click here leaves the
        // keyboard with the text, where Space closes the preview.
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::ArrowCursor);
        setFixedSize(sizeHint());
    }
    QSize sizeHint() const override {
        // paintEvent() insets this by one pixel on each side, which leaves a 16-pixel disc for
        // close and zoom and a 22 by 18 plate for the arrows.
        return glyph_ == Glyph::previous || glyph_ == Glyph::next ? QSize(24, 20) : QSize(18, 18);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Disabled is tested first, so a disabled button stays faint whatever its pressed state.
        const QColor ink = QColor(255, 255, 255, !isEnabled() ? 60 : isDown() ? 255 : 178);
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        if (glyph_ == Glyph::previous || glyph_ == Glyph::next) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(255, 255, 255, isDown() ? 50 : 25));
            painter.drawRoundedRect(r, 5, 5);
            const QPointF c = r.center();
            // The sign turns the chevron round: at 2.5 the tip lies left of the centre and the
            // ends right of it, at -2.5 the other way.
            const double dx = glyph_ == Glyph::previous ? 2.5 : -2.5;
            QPainterPath chevron;
            chevron.moveTo(c.x() + dx, c.y() - 5);
            chevron.lineTo(c.x() - dx, c.y());
            chevron.lineTo(c.x() + dx, c.y() + 5);
            painter.setPen(QPen(ink, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(chevron);
            return;
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        painter.drawEllipse(r);
        painter.setPen(QPen(QColor(30, 30, 30), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QPointF c = r.center();
        if (glyph_ == Glyph::close) {
            const double a = r.width() * 0.18;
            painter.drawLine(QPointF(c.x() - a, c.y() - a), QPointF(c.x() + a, c.y() + a));
            painter.drawLine(QPointF(c.x() - a, c.y() + a), QPointF(c.x() + a, c.y() - a));
        } else {
            // One diagonal with a corner at each end, drawn as an arrow pointing both ways. On the
            // 16-pixel disc it reaches 3.52 pixels from the centre each way, and the corner
            // strokes are 3.84 long.
            const double a = r.width() * 0.22;
            const double h = r.width() * 0.12;
            painter.drawLine(QPointF(c.x() - a, c.y() + a), QPointF(c.x() + a, c.y() - a));
            painter.drawLine(QPointF(c.x() + a, c.y() - a), QPointF(c.x() + a - 2 * h, c.y() - a));
            painter.drawLine(QPointF(c.x() + a, c.y() - a), QPointF(c.x() + a, c.y() - a + 2 * h));
            painter.drawLine(QPointF(c.x() - a, c.y() + a), QPointF(c.x() - a + 2 * h, c.y() + a));
            painter.drawLine(QPointF(c.x() - a, c.y() + a), QPointF(c.x() - a, c.y() + a - 2 * h));
        }
    }

private:
    Glyph glyph_;
};

// Cuts bytes back to the last whole UTF-8 character.
void dropPartialUTF8Tail(QByteArray& bytes) {
    qsizetype end = bytes.size();
    qsizetype lead = end - 1;
    // Steps back over continuation bytes (10xxxxxx) to the byte that starts the last character. A
    // UTF-8 character has at most four bytes, so it looks no further than the last four.
    while (lead >= 0 && lead > end - 4 && (static_cast<unsigned char>(bytes[lead]) & 0xC0) == 0x80) {
        --lead;
    }
    // Empty input, or up to three bytes that are all continuation bytes: there is no lead byte to
    // judge by, so the bytes stay as they are.
    if (lead < 0) {
        return;
    }
    const auto first = static_cast<unsigned char>(bytes[lead]);
    const qsizetype length = first < 0x80 ? 1 : (first & 0xE0) == 0xC0 ? 2 : (first & 0xF0) == 0xE0 ? 3 : 4;
    // With E2 82 at the end, the lead E2 asks for three bytes and two are there, so both go. With
    // E2 82 AC the character is whole and nothing is cut.
    if (end - lead < length) {
        bytes.truncate(lead);
    }
}

bool endsLine(QChar c) {
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator;
}

// The text with every line longer than the preview's limit cut there and
// ended with "…"; counts the lines cut.
QString cutLongLines(const QString& text, int& cutLines) {
    // Lengths are counted in UTF-16 units, so a character outside the basic plane counts as two. A
    // line of exactly the limit is kept whole.
    const qsizetype limit = SourcePreviewWindow::maximumLineLength;
    const qsizetype length = text.size();
    QString out;
    bool cutting = false;
    qsizetype lineStart = 0;
    // Runs one step past the last character so that a final line without a line end is handled
    // too. "\r\n" counts as two ends with an empty line between them, and both characters are
    // copied.
    for (qsizetype i = 0; i <= length; ++i) {
        if (i < length && !endsLine(text.at(i))) {
            continue;
        }
        const qsizetype lineLength = i - lineStart;
        if (lineLength > limit) {
            if (!cutting) {
                // The copy starts only at the first long line, with everything before it taken
                // over in one go; a text without long lines is returned as it came. The reserved
                // size is enough, since a cut line loses at least one unit and gains just the "…".
                out.reserve(length);
                out.append(QStringView(text).left(lineStart));
                cutting = true;
            }
            // Whole characters only: never half of a surrogate pair.
            qsizetype keep = limit;
            // A high surrogate in the last kept place has its other half just past the cut, so the
            // line is cut one unit earlier.
            if (text.at(lineStart + keep - 1).isHighSurrogate()) {
                --keep;
            }
            out.append(QStringView(text).mid(lineStart, keep));
            out.append(QChar(0x2026));
            ++cutLines;
        } else if (cutting) {
            out.append(QStringView(text).mid(lineStart, lineLength));
        }
        if (cutting && i < length) {
            out.append(text.at(i));
        }
        lineStart = i + 1;
    }
    return cutting ? out : text;
}

// move() places the outer frame, so the size is taken with the frame as well. An 800 by 600 window
// on a free area of 1920 by 1040 lands 560 right of and 220 below its corner.
void centre(QWidget& window, const QRect& visibleFrame) {
    const QSize size = window.frameGeometry().size();
    window.move(visibleFrame.topLeft() + QPoint((visibleFrame.width() - size.width()) / 2,
                                                (visibleFrame.height() - size.height()) / 2));
}

}  // namespace

SourcePreviewWindow::SourcePreviewWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("SourcePreviewPanel"));
    // Closing the preview does not count towards Qt's quitting when the last window closes.
    setAttribute(Qt::WA_QuitOnClose, false);
    setMinimumSize(minimumWindowSize);
    resize(defaultSize);
    setAutoFillBackground(true);
    QPalette windowPalette = palette();
    windowPalette.setColor(QPalette::Window, QColor(0x2B, 0x2B, 0x2E));
    windowPalette.setColor(QPalette::WindowText, QColor(0xEE, 0xEE, 0xEE));
    setPalette(windowPalette);

    auto* bar = new QWidget(this);
    bar->setFixedHeight(27);
    auto* stack = new QHBoxLayout(bar);
    stack->setContentsMargins(8, 5, 8, 0);
    stack->setSpacing(10);
    closeButton_ = new TitlebarButton(TitlebarButton::Glyph::close, tr("Close"), bar);
    closeButton_->setObjectName(QStringLiteral("closeButton"));
    zoomButton_ = new TitlebarButton(TitlebarButton::Glyph::zoom, tr("Zoom"), bar);
    zoomButton_->setObjectName(QStringLiteral("zoomButton"));
    navigationControl_ = new QWidget(bar);
    navigationControl_->setObjectName(QStringLiteral("navigationControl"));
    navigationControl_->setAccessibleName(tr("Selected Files"));
    auto* segments = new QHBoxLayout(navigationControl_);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(1);
    previousButton_ = new TitlebarButton(TitlebarButton::Glyph::previous, tr("Previous File"), navigationControl_);
    previousButton_->setObjectName(QStringLiteral("previousFileSegment"));
    nextButton_ = new TitlebarButton(TitlebarButton::Glyph::next, tr("Next File"), navigationControl_);
    nextButton_->setObjectName(QStringLiteral("nextFileSegment"));
    segments->addWidget(previousButton_);
    segments->addWidget(nextButton_);
    titleLabel_ = new QLabel(bar);
    titleLabel_->setObjectName(QStringLiteral("titleLabel"));
    QFont titleFont = titleLabel_->font();
    titleFont.setPointSizeF(10);
    titleFont.setWeight(QFont::DemiBold);
    titleLabel_->setFont(titleFont);
    titleLabel_->setMaximumWidth(500);
    titleLabel_->setTextInteractionFlags(Qt::NoTextInteraction);
    stack->addWidget(closeButton_);
    stack->addWidget(zoomButton_);
    stack->addSpacing(2);
    stack->addWidget(navigationControl_);
    stack->addSpacing(2);
    stack->addWidget(titleLabel_);
    stack->addStretch(1);

    auto* container = new QWidget(this);
    container->setObjectName(QStringLiteral("sourcePreviewContainer"));
    container->setAttribute(Qt::WA_StyledBackground, true);
    // The rule selects by object name, so it must match the name set above. Selecting by name also
    // keeps the background and the rounding off the child widgets.
    container->setStyleSheet(QStringLiteral("#sourcePreviewContainer { background: #1E1E20; border-radius: 12px; }"));
    auto* containerLayout = new QVBoxLayout(container);
    containerLayout->setContentsMargins(0, 6, 0, 6);
    auto* textView = new SourcePreviewTextView(container);
    textView->setObjectName(QStringLiteral("textView"));
    QPalette textPalette = textView->palette();
    textPalette.setColor(QPalette::Base, QColor(0x1E, 0x1E, 0x20));
    textPalette.setColor(QPalette::Text, SourcePreviewTheme::plainTextColor(true));
    textPalette.setColor(QPalette::Highlight, QColor(0x3A, 0x5A, 0x8C));
    textPalette.setColor(QPalette::HighlightedText, QColor(Qt::white));
    textView->setPalette(textPalette);
    textView->setFont(SourcePreviewTheme::font());
    // The window's own keyPressEvent() uses the same function, so the preview's keys work whether
    // the text or the window itself has the focus.
    textView->setKeyHandler([this](QKeyEvent* event) { return handlePanelKeyDown(event); });
    containerLayout->addWidget(textView);
    textView_ = textView;

    noticeLabel_ = new QLabel(this);
    noticeLabel_->setObjectName(QStringLiteral("truncationNoticeLabel"));
    noticeLabel_->setWordWrap(true);
    noticeLabel_->setContentsMargins(8, 0, 8, 0);
    noticeLabel_->setTextInteractionFlags(Qt::NoTextInteraction);
    noticeLabel_->hide();

    auto* content = new QVBoxLayout(this);
    content->setContentsMargins(4, 3, 4, 4);
    content->setSpacing(5);
    content->addWidget(bar);
    content->addWidget(noticeLabel_);
    // The stretch gives all spare height to the text; the bar is fixed and the notice takes only
    // what its wrapped lines need.
    content->addWidget(container, 1);

    connect(closeButton_, &QAbstractButton::clicked, this, [this] { closeButtonAction(); });
    connect(zoomButton_, &QAbstractButton::clicked, this, [this] { zoomButtonAction(); });
    connect(previousButton_, &QAbstractButton::clicked, this, [this] { backButtonAction(); });
    connect(nextButton_, &QAbstractButton::clicked, this, [this] { forwardButtonAction(); });
    navigationControl_->hide();
}

SourcePreviewWindow::~SourcePreviewWindow() = default;

QPlainTextEdit* SourcePreviewWindow::textView() const { return textView_; }

// Runs on a worker thread, so it must not touch widgets or the window's members; everything it
// finds goes back in the returned FileText.
SourcePreviewWindow::FileText SourcePreviewWindow::readFileText(const QString& path) {
    const QFileInfo info(path);
    QFile file(path);
    FileText read;
    // Only a file: reading a pipe or a device would wait, or never end.
    if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
        read.text = tr("This file could not be read as text.");
        return read;
    }
    const auto limit = static_cast<qint64>(SourceHighlighter::maximumHighlightableBytes);
    // The one byte beyond the limit tells a file of exactly the limit, which is complete, from a
    // longer one, without relying on the reported size.
    QByteArray bytes = file.read(limit + 1);
    const bool complete = bytes.size() <= limit;
    const qint64 seen = bytes.size();
    if (!complete) {
        bytes.truncate(limit);
        // Without this, a character split by the limit would count as a decoding error and turn
        // the whole text over to Latin-1.
        dropPartialUTF8Tail(bytes);
    }
    // Stateless makes an unfinished sequence at the end an error instead of keeping it for a next
    // call. On an error the bytes are read again as Latin-1, where each byte is a character, so
    // that always gives a text.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError()) {
        text = QString::fromLatin1(bytes);
    }
    read.complete = complete;
    // The reported size can be below what was read, for example when the file grows meanwhile; the
    // larger of the two is used.
    read.fileSize = std::max(info.size(), seen);
    read.text = cutLongLines(text, read.cutLines);
    return read;
}

// Builds up to two sentences, one for a file cut at the byte limit and one for cut lines. An empty
// result means that the whole text is shown, and showFileText() then hides the notice.
QString SourcePreviewWindow::truncationNoticeText(const FileText& file) {
    QStringList parts;
    if (!file.complete) {
        const FileSize shown(SourceHighlighter::maximumHighlightableBytes);
        const FileSize whole(static_cast<std::uint64_t>(file.fileSize));
        parts << tr("Only the first %1 of this %2 file are shown.")
                     .arg(QString::fromStdString(shown.completeStringValue()),
                          QString::fromStdString(whole.completeStringValue()));
    }
    if (file.cutLines > 0) {
        const QString length = QLocale().toString(maximumLineLength);
        parts << (file.cutLines == 1
                      ? tr("One line longer than %1 characters is cut short at “…”.").arg(length)
                      : tr("%1 lines longer than %2 characters are cut short at “…”.")
                            .arg(QLocale().toString(file.cutLines), length));
    }
    return parts.join(QLatin1Char(' '));
}

// Can be called again while the window is open: the new file then takes the old one's place and
// the window's position and size stay. Only a hidden window goes through placeBeforeShowing().
void SourcePreviewWindow::showPreview(const QString& path, const QString& title,
                                      const std::optional<std::string>& grammar, int itemIndex, int itemCount,
                                      const QRect& launchSourceFrame) {
    itemIndex_ = itemIndex;
    itemCount_ = itemCount;
    navigationControl_->setVisible(itemCount >= 2);
    // itemIndex counts from 0. Of three files, index 0 has only the next button enabled, index 1
    // both, and index 2 only the previous one.
    previousButton_->setEnabled(itemIndex > 0);
    nextButton_->setEnabled(itemIndex < itemCount - 1);
    titleLabel_->setText(fontMetrics().elidedText(title, Qt::ElideMiddle, 500));
    setWindowTitle(title);

    // The file is read on a worker (a slow disk never holds the window up);
    // the last file's text goes at once.
    const quint64 generation = ++generation_;
    textView_->clear();
    noticeLabel_->hide();
    // The window may be destroyed while the worker reads. The worker just carries this pointer
    // along; it is looked at on the GUI thread only, where the window lives.
    QPointer<SourcePreviewWindow> self(this);
    QThreadPool::globalInstance()->start([self, path, grammar, generation] {
        FileText file = readFileText(path);
        // Posted to the application object rather than to the window, which may be gone by then.
        // The text is dropped if the window is gone or a newer request has raised generation_.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, file = std::move(file), grammar, generation] {
                if (self && self->generation_ == generation) {
                    self->showFileText(file, grammar, generation);
                }
            },
            Qt::QueuedConnection);
    });

    if (isVisible()) {
        setWindowOpacity(1);
        raise();
        activateWindow();
        return;
    }
    placeBeforeShowing(launchSourceFrame);
}

// The plain text is readable at once; colours follow when the highlighter hands back its runs. The
// notice is set on every call, so one from an earlier file cannot stay behind.
void SourcePreviewWindow::showFileText(const FileText& file, const std::optional<std::string>& grammar,
                                       quint64 generation) {
    textView_->setPlainText(file.text);
    QTextCursor top(textView_->document());
    textView_->setTextCursor(top);
    textView_->ensureCursorVisible();
    const QString notice = truncationNoticeText(file);
    noticeLabel_->setText(notice);
    noticeLabel_->setVisible(!notice.isEmpty());
    QPointer<SourcePreviewWindow> self(this);
    // A file cut at the byte limit is passed on without its grammar. Cut lines alone do not drop
    // it.
    SourceHighlighter::shared().highlight(
        file.text, file.complete ? grammar : std::nullopt, [self, generation](std::vector<SourceRun> runs) {
            if (!self || self->generation_ != generation) {
                return;  // another file is shown by now
            }
            self->colourFrom(std::make_shared<const std::vector<SourceRun>>(std::move(runs)), 0, 0, generation);
        });
}

// Colours runs from index on, where position is the document position at which that run starts.
// When its time is up, it hands both values to a later turn of the event loop. The runs are shared
// and constant, so passing them on copies only a pointer.
void SourcePreviewWindow::colourFrom(std::shared_ptr<const std::vector<SourceRun>> runs, std::size_t index,
                                     int position, quint64 generation) {
    // A few milliseconds of colouring a turn, from the top: a long file's
    // tens of thousands of runs never hold the window up.
    constexpr qint64 sliceMilliseconds = 8;
    QElapsedTimer slice;
    slice.start();
    const int scroll = textView_->verticalScrollBar()->value();
    QTextCursor cursor(textView_->document());
    // One edit block a slice, so the document handles the slice's format changes together and not
    // one by one.
    cursor.beginEditBlock();
    for (; index < runs->size(); ++index) {
        // The clock is read only at every 64th run. A slice therefore ends on a multiple of 64,
        // and the next one starts there with a new clock.
        if (index % 64 == 0 && slice.elapsed() >= sliceMilliseconds) {
            break;
        }
        const SourceRun& run = (*runs)[index];
        QTextCharFormat format;
        format.setForeground(run.color);
        cursor.setPosition(position);
        cursor.setPosition(position + static_cast<int>(run.text.size()), QTextCursor::KeepAnchor);
        cursor.setCharFormat(format);
        // Each run starts where the one before it ended: runs of 6, 1 and 4 units cover 0 to 6, 6
        // to 7 and 7 to 11.
        position += static_cast<int>(run.text.size());
    }
    cursor.endEditBlock();
    // Puts the view back to where it was before the slice, so colouring does not move the text
    // under the reader.
    textView_->verticalScrollBar()->setValue(scroll);
    if (index < runs->size()) {
        // A zero timer lets waiting input and painting have their turn between slices. With the
        // window as context the call is dropped if the window is destroyed, and the generation
        // check ends the colouring of a file no longer shown.
        QTimer::singleShot(0, this, [this, runs = std::move(runs), index, position, generation]() mutable {
            if (generation_ == generation) {
                colourFrom(std::move(runs), index, position, generation);
            }
        });
    }
}

// Chooses the frame in steps, each correcting the one before: the stored frame or a place over the
// main window (first showing only), then not nearly screen-filling, then on the main window's
// screen, and last within the free area. The order matters, as the animation at the end takes the
// result as its target.
void SourcePreviewWindow::placeBeforeShowing(const QRect& launchSourceFrame) {
    if (!shownBefore_) {
        shownBefore_ = true;
        const std::optional<std::string> saved =
            frameDefaults_ ? frameDefaults_->stringForKey(frameDefaultsKey) : std::nullopt;
        const QStringList numbers = saved ? QString::fromStdString(*saved).split(QLatin1Char(' ')) : QStringList();
        if (numbers.size() == 4) {
            const QRect frame(numbers[0].toInt(), numbers[1].toInt(), numbers[2].toInt(), numbers[3].toInt());
            // A part that is not a number reads as 0, so a broken width or height fails this test
            // and the frame is not used.
            if (frame.width() >= minimumWindowSize.width() && frame.height() >= minimumWindowSize.height()) {
                setGeometry(frame);
            }
        } else if (mainWindow_) {
            // No frame of the user's yet: over the main window.
            WindowPlacement::placeOver(*this, mainWindow_);
        }
    }
    if (QScreen* own = screen()) {
        const QRect visible = own->availableGeometry();
        // Both directions must reach 95 percent. On a free area of 1920 by 1040 that means at
        // least 1824 wide and 988 high; a window that is only tall keeps its size.
        if (frameGeometry().width() >= visible.width() * 0.95 && frameGeometry().height() >= visible.height() * 0.95) {
            resize(defaultSize);
            centre(*this, visible);
        }
    }
    if (mainWindow_ && mainWindow_->screen()) {
        QScreen* mainScreen = mainWindow_->screen();
        // Moves the preview when it would open on another screen than the main window or outside
        // that screen's free area. Partly overlapping is enough to stay.
        if (mainScreen != screen() || !mainScreen->availableGeometry().intersects(frameGeometry())) {
            centre(*this, mainScreen->availableGeometry());
        }
    }
    // Never larger than the screen's free area, wholly on it.
    if (const QRect area = WindowPlacement::availableAreaFor(*this);
        !area.isEmpty() && !area.contains(frameGeometry()))
        WindowPlacement::placeOnScreen(*this);
    if (!launchSourceFrame.isEmpty()) {
        // Must be read before the next line moves the window to the launch frame, or the final
        // place would be lost.
        const QRect target = geometry();
        setGeometry(launchSourceFrame);
        setWindowOpacity(0);
        show();
        raise();
        activateWindow();
        auto* animation = new QParallelAnimationGroup(this);
        // Neither animation has a start value, so each begins at the current one: the launch frame
        // and opacity 0, both set above.
        auto* frame = new QPropertyAnimation(this, "geometry", animation);
        frame->setDuration(220);
        frame->setEasingCurve(QEasingCurve::OutCubic);
        frame->setEndValue(target);
        auto* opacity = new QPropertyAnimation(this, "windowOpacity", animation);
        opacity->setDuration(220);
        opacity->setEasingCurve(QEasingCurve::OutCubic);
        opacity->setEndValue(1.0);
        animation->start(QAbstractAnimation::DeleteWhenStopped);
        return;
    }
    setWindowOpacity(1);
    show();
    raise();
    activateWindow();
}

// The listener hears of it before the window closes. close() runs closeEvent() before it returns,
// and closingByCode_ is set around it so that the listener is not told a second time.
void SourcePreviewWindow::closeButtonAction() {
    if (listener_) {
        listener_->sourcePreviewWillCloseByUserAction();
    }
    closingByCode_ = true;
    close();
    closingByCode_ = false;
}

void SourcePreviewWindow::closeEvent(QCloseEvent* event) {
    // The window manager's close command ends here like the close button.
    if (!closingByCode_ && listener_) {
        listener_->sourcePreviewWillCloseByUserAction();
    }
    event->accept();
}

void SourcePreviewWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Stored as "x y width height", the order placeBeforeShowing() reads. geometry() leaves out
    // the window frame, as setGeometry() does on restoring. A maximized window is skipped, so the
    // last normal frame stays stored.
    if (frameDefaults_ && !isMaximized()) {
        const QRect frame = geometry();
        frameDefaults_->set(frameDefaultsKey, Value(QStringLiteral("%1 %2 %3 %4")
                                                          .arg(frame.x())
                                                          .arg(frame.y())
                                                          .arg(frame.width())
                                                          .arg(frame.height())
                                                          .toStdString()));
    }
}

void SourcePreviewWindow::zoomButtonAction() {
    if (isMaximized()) {
        showNormal();
    } else {
        showMaximized();
    }
}

// Only asks the listener for the other file; itemIndex_ is not changed here but by the
// showPreview() call for that file. At the first file nothing happens.
void SourcePreviewWindow::backButtonAction() {
    if (itemIndex_ > 0 && listener_) {
        listener_->sourcePreviewNavigate(itemIndex_ - 1);
    }
}

void SourcePreviewWindow::forwardButtonAction() {
    if (itemIndex_ < itemCount_ - 1 && listener_) {
        listener_->sourcePreviewNavigate(itemIndex_ + 1);
    }
}

// Returns true when the key is used up. On false the caller passes the event to its base class, so
// the text view can still select, scroll and copy.
bool SourcePreviewWindow::handlePanelKeyDown(QKeyEvent* event) {
    const int key = event->key();
    const bool closeKeys =
        event->matches(QKeySequence::Close) ||
        (key == Qt::Key_W && (event->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier);
    if (key == Qt::Key_Space || key == Qt::Key_Escape || closeKeys) {
        closeButtonAction();
        return true;
    }
    const bool arrow = key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right;
    if (!arrow) {
        return false;
    }
    // With two or more files, Left and Right are used up even at either end of the list, where the
    // action does nothing; the text does not move instead.
    if (itemCount_ >= 2 && key == Qt::Key_Right) {
        forwardButtonAction();
        return true;
    }
    if (itemCount_ >= 2 && key == Qt::Key_Left) {
        backButtonAction();
        return true;
    }
    // Reached by Up and Down, and by Left and Right when there is a single file. Without a
    // listener the arrow goes back to the caller unused.
    return listener_ && listener_->sourcePreviewHandleArrowKeyDownEvent(event);
}

void SourcePreviewWindow::keyPressEvent(QKeyEvent* event) {
    if (handlePanelKeyDown(event)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace pelorin
