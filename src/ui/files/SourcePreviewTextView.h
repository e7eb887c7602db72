#pragma once
// The source preview's text: read-only, selectable, wrapping. Each key press
// goes to the key handler first (the preview window's keys); what it does
// not use the text view handles as usual (selection, scrolling, copying).
#include <QPlainTextEdit>

#include <functional>

namespace pelorin {

class SourcePreviewTextView : public QPlainTextEdit {
    Q_OBJECT
  public:
    explicit SourcePreviewTextView(QWidget* parent = nullptr);

    void setKeyHandler(std::function<bool(QKeyEvent*)> handler) { keyHandler_ = std::move(handler); }

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    std::function<bool(QKeyEvent*)> keyHandler_;
};

}  // namespace pelorin
