#pragma once
// Text styled as a link. With a web address, a click opens it in the
// user's browser (only http and https addresses; any other does nothing)
// and the context menu offers "Copy Link"; without one, a click sends
// triggered(), the button's action.
//
// Connect the pane's action to triggered(), not clicked(): clicked() also
// comes when the click opened the address.
#include <QAbstractButton>
#include <optional>

class QMenu;
class QAction;

namespace pelorin {

class LinkButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit LinkButton(QWidget* parent = nullptr);
    ~LinkButton() override;

    // A link button 100 x 17, in the 12 point medium system font.
    static LinkButton* linkButton(const QString& title, Qt::Alignment alignment,
                                  const std::optional<QString>& linkURLString, QWidget* parent = nullptr);

    const std::optional<QString>& linkURLString() const { return linkURL_; }
    void setLinkURLString(const std::optional<QString>& address);

    Qt::Alignment alignment() const { return alignment_; }
    void setAlignment(Qt::Alignment alignment);

    // The context menu: only while the button has an address.
    QMenu* contextMenu() const;

    // Whether a click opens `address` in the browser: an http or https
    // address with a host.
    static bool opensInBrowser(const QString& address);

    // The title's frame in a button of `size` with a font of `pointSize`:
    // the full width, 1.4 font sizes high, centred vertically.
    static QRectF textFrame(QSizeF size, double pointSize);

    // A title that does not fit wraps onto further lines (and the button
    // grows in height) instead of being cut short.
    void setWordWrap(bool wraps);
    bool wordWrap() const { return wordWrap_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return wordWrap_; }
    int heightForWidth(int width) const override;

signals:
    // A click on a button without an address.
    void triggered();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void followLink();
    void updateCursor();

    QMenu* menu_ = nullptr;
    QAction* copyLinkMenuItem_ = nullptr;
    std::optional<QString> linkURL_;
    Qt::Alignment alignment_ = Qt::AlignLeft;
    bool wordWrap_ = false;
};

}  // namespace pelorin
