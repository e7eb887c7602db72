#pragma once
// The inspector frame's stack: an optional header hanging from the top, an
// optional footer standing on the bottom and an optional centre filling
// the height between them; all three as wide as the stack. Header and
// footer take the height of their own content; without a centre they
// never overlap.
//
// The views belong to whoever made them: the stack gives them back
// (hidden, without a parent) when they are replaced and when it is
// destroyed, and forgets a view that is destroyed while shown.
#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace pelorin {

class InspectorStackView : public QWidget {
    Q_OBJECT
  public:
    explicit InspectorStackView(QWidget* parent = nullptr);
    ~InspectorStackView() override;

    QWidget* headerView() const { return header_; }
    QWidget* centerView() const { return center_; }
    QWidget* footerView() const { return footer_; }

    // Replaces everything the stack shows.
    void setViews(QWidget* header, QWidget* center, QWidget* footer);
    // Rebuilds the stacking from the slots.
    void establishConstraints();

  private:
    void releaseViews();

    QVBoxLayout* layout_;
    QPointer<QWidget> header_;
    QPointer<QWidget> center_;
    QPointer<QWidget> footer_;
};

}  // namespace pelorin
