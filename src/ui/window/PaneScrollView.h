#pragma once
// What a pane of the main window's split view holds its content in: the
// content fills the pane, but is never made narrower than the least width
// the pane wants for it (or the content's own least width, when that is
// less); a pane narrower than that scrolls it sideways. Nothing is drawn
// of its own, so the pane's background shows. Main thread only.
#include <QPointer>
#include <QScrollArea>

namespace pelorin {

class PaneScrollView : public QScrollArea {
    Q_OBJECT

public:
    explicit PaneScrollView(QWidget* parent = nullptr);

    // Shows `view` (taken, owned from then on); what showed before is
    // deleted.
    void setContent(QWidget* view);
    QWidget* content() const { return content_; }

    // The least width the pane wants its content laid out at (0: none).
    void setContentMinimumWidth(int width);
    int contentMinimumWidth() const { return least_; }

private:
    void relayOut();

    class Document;
    Document* document_;
    // A view its controller deleted is gone from here too.
    QPointer<QWidget> content_;
    int least_ = 0;
};

}  // namespace pelorin
