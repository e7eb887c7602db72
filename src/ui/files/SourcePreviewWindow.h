#pragma once
// The source preview: one window for the application that shows a text or
// source file in the fixed-width font, coloured by syntax (SourceHighlighter),
// above a small bar with a close button, a zoom button, previous and next
// buttons when several files are previewed, and the file's title. The quick
// look coordinator fills it with showPreview() and is its listener.
//
// At most maximumHighlightableBytes of the file are read: a longer file shows
// its beginning as plain text. A line longer than maximumLineLength
// characters is cut there and ends with "…" (laying out one long line costs
// far more than its length). A note above the text says what is not shown.
// Text that is not UTF-8 is read as ISO Latin-1. The file is read on a
// worker thread; its text then appears in the plain colour, and the colours
// follow when the highlighter answers, a few milliseconds of them a turn.
//
// Keys: Space and Escape close (telling the listener first); with two or more
// items left and right step through them (swallowed at the ends); up and
// down, and left and right with one item, go to the listener, which moves
// the list's selection. Modifiers are not looked at.
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAbstractButton;
class QKeyEvent;
class QLabel;
class QPlainTextEdit;

namespace pelorin {

struct SourceRun;
class UserDefaults;

class SourcePreviewWindowListener {
public:
    virtual ~SourcePreviewWindowListener() = default;
    virtual void sourcePreviewWillCloseByUserAction() = 0;
    virtual bool sourcePreviewHandleArrowKeyDownEvent(QKeyEvent* event) = 0;
    virtual void sourcePreviewNavigate(int itemIndex) = 0;
};

class SourcePreviewWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize defaultSize{700, 800};
    static constexpr QSize minimumWindowSize{300, 200};

    explicit SourcePreviewWindow(QWidget* parent = nullptr);
    ~SourcePreviewWindow() override;

    void setListener(SourcePreviewWindowListener* listener) { listener_ = listener; }
    // The window the preview opens on the screen of.
    void setMainWindow(QWidget* window) { mainWindow_ = window; }
    // Where the window's frame is kept between runs (frameDefaultsKey); the
    // frame is read before the window first shows and written when it hides.
    void setFrameDefaults(UserDefaults* defaults) { frameDefaults_ = defaults; }
    static constexpr const char* frameDefaultsKey = "SourcePreviewPanel";

    void showPreview(const QString& path, const QString& title, const std::optional<std::string>& grammar,
                     int itemIndex, int itemCount, const QRect& launchSourceFrame);

    void closeButtonAction();
    void zoomButtonAction();
    void backButtonAction();
    void forwardButtonAction();
    // The keys the window uses itself; true when it used the key.
    bool handlePanelKeyDown(QKeyEvent* event);

    int itemIndex() const { return itemIndex_; }
    int itemCount() const { return itemCount_; }
    QPlainTextEdit* textView() const;
    // The note on what of the file is not shown (hidden when it is all shown).
    QLabel* truncationNotice() const { return noticeLabel_; }

    static constexpr int maximumLineLength = 10000;
    // The text of a file as the preview shows it, and whether it may be
    // coloured (not when only its beginning was read).
    struct FileText {
        QString text;
        bool complete = true;
        qint64 fileSize = 0;
        // Lines cut at maximumLineLength.
        int cutLines = 0;
    };
    static FileText readFileText(const QString& path);
    // What the note says for a file's text; empty when all of it is shown.
    static QString truncationNoticeText(const FileText& file);

protected:
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void placeBeforeShowing(const QRect& launchSourceFrame);
    void showFileText(const FileText& file, const std::optional<std::string>& grammar, quint64 generation);
    // Colours the text with the runs from runs[index] (at position in the
    // text) on, a slice a turn, while the file shown is the generation's.
    void colourFrom(std::shared_ptr<const std::vector<SourceRun>> runs, std::size_t index, int position,
                    quint64 generation);

    SourcePreviewWindowListener* listener_ = nullptr;
    QPointer<QWidget> mainWindow_;
    QPlainTextEdit* textView_ = nullptr;
    QAbstractButton* closeButton_ = nullptr;
    QAbstractButton* zoomButton_ = nullptr;
    QWidget* navigationControl_ = nullptr;
    QAbstractButton* previousButton_ = nullptr;
    QAbstractButton* nextButton_ = nullptr;
    QLabel* titleLabel_ = nullptr;
    QLabel* noticeLabel_ = nullptr;
    int itemIndex_ = 0;
    int itemCount_ = 0;
    quint64 generation_ = 0;
    bool closingByCode_ = false;
    bool shownBefore_ = false;
    UserDefaults* frameDefaults_ = nullptr;
};

}  // namespace pelorin
