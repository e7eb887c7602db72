#pragma once
// The heading the settings column puts above a titled section: its icon
// (24 points), its title (22-point light), its link button at the right and
// its subtitle below in the secondary label colour. Made afresh each time
// the column lays a pane out; the section's link button moves into it.
#include <QWidget>

#include "ui/settings/VerticallyMarginable.h"

class QLabel;

namespace pelorin {

class LinkButton;
class NoDragImageView;
class PSSectionView;

class PSSectionHeaderView : public QWidget, public VerticallyMarginable {
    Q_OBJECT
public:
    explicit PSSectionHeaderView(PSSectionView* associatedSectionView, QWidget* parent = nullptr);

    PSSectionView* associatedSectionView() const { return section_; }
    NoDragImageView* imageView() const { return image_; }
    QLabel* titleTextField() const { return title_; }
    QLabel* subtitleTextField() const { return subtitle_; }
    LinkButton* linkButton() const { return link_; }

    double marginTop() const override { return 0; }
    double marginBottom() const override { return 10; }

private:
    PSSectionView* section_;
    NoDragImageView* image_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    LinkButton* link_ = nullptr;
};

}  // namespace pelorin
