#pragma once
// The rounded placeholder a language pane shows where a file has no
// imports or importers: the pane's background with a one-point border,
// its corners rounded by half the height it had when first shown (a
// capsule). It holds whatever label the pane puts in it.
#include <QWidget>
#include <optional>

namespace pelorin {

class NoImportsView : public QWidget {
    Q_OBJECT
  public:
    explicit NoImportsView(QWidget* parent = nullptr);
    // None until first shown.
    std::optional<double> cornerRadius() const { return radius_; }

  protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    std::optional<double> radius_;
};

}  // namespace pelorin
