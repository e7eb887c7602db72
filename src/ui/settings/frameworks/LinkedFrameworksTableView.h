#pragma once
// The framework folders linked to the current project, one check box per
// link titled with the framework's name, in rows 20 points high on the
// secondary panes' background, without grid lines. The owner fills it and
// hears the check boxes.
#include <QWidget>
#include <functional>
#include <vector>

class QCheckBox;
class QVBoxLayout;

namespace pelorin {

class LPProjectFrameworkLink;

class LinkedFrameworksTableView : public QWidget {
    Q_OBJECT
  public:
    static constexpr int rowHeight = 20;

    explicit LinkedFrameworksTableView(QWidget* parent = nullptr);

    // One row per link, in order; `toggled` hears a row's box.
    void setLinks(const std::vector<LPProjectFrameworkLink*>& links,
                  const std::function<void(LPProjectFrameworkLink*, bool)>& toggled);
    const std::vector<QCheckBox*>& checkboxes() const { return boxes_; }
    // A link's row title: its framework's name, "Unknown Framework" without
    // one.
    static QString titleOf(const LPProjectFrameworkLink* link);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QVBoxLayout* layout_;
    std::vector<QCheckBox*> boxes_;
};

}  // namespace pelorin
