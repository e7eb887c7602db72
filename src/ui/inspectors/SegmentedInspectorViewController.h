#pragma once
// The container of a settings category in the inspector frame: the
// category's sections in one column of an auto-width document inside a
// scroll view, a title row above every titled section, no separators.
// The first element sits at the column's top; every later one after the
// element above's bottom margin plus its own top margin. It reports 535
// points as its minimum and preferred width.
//
// Header and footer are never taken from the content: a subclass may
// override them (a banner, for instance). When the frame shows something
// else, the container forgets header, footer and content.
#include <QObject>
#include <QPointer>
#include <vector>

#include "ui/inspectors/InspectableViewControllerDataSource.h"
#include "ui/inspectors/RootInspectorViewController.h"

class QScrollArea;
class QWidget;

namespace pelorin {

class AutoWidthColumnDocumentView;
class SegmentedInspectorDataSource;
class SegmentedInspectorSectionView;

class SegmentedInspectorViewController : public QObject, public InspectableViewControllerDataSource {
    Q_OBJECT
  public:
    explicit SegmentedInspectorViewController(QObject* parent = nullptr);
    ~SegmentedInspectorViewController() override;

    QScrollArea* scrollableContainerView() const { return scroll_; }
    AutoWidthColumnDocumentView* scrollDocumentView() const { return document_; }
    bool preserveScrollPosition() const { return preserveScroll_; }
    void setPreserveScrollPosition(bool preserve) { preserveScroll_ = preserve; }
    PaneWidth& paneWidth() { return paneWidth_; }

    SegmentedInspectorDataSource* activeContentController() const { return active_; }
    RootInspectorViewController* rootInspectorViewController() const { return root_; }
    void setRootInspectorViewController(RootInspectorViewController* root) { root_ = root; }

    // Makes `content` the active content and shows its sections.
    virtual void presentContentFromController(SegmentedInspectorDataSource* content);

    QWidget* headerView() const override { return header_; }
    QWidget* centerView() const override;
    QWidget* footerView() const override { return footer_; }
    virtual void setHeaderView(QWidget* view) { header_ = view; }
    virtual void setFooterView(QWidget* view) { footer_ = view; }
    std::optional<PaneWidth> widthsForPane() const override { return paneWidth_; }
    void viewDidDisappear() override;

    // The views in the column, top to bottom (title rows and sections).
    std::vector<QWidget*> columnElements() const;

  protected:
    // Shows this container in the frame again when the frame shows it.
    void representInFrame();

  private:
    void layoutContainerView(const std::vector<SegmentedInspectorSectionView*>& sections);
    void clearColumn();

    QScrollArea* scroll_;
    AutoWidthColumnDocumentView* document_;
    bool preserveScroll_ = false;
    PaneWidth paneWidth_{535, PaneWidth::greatestWidth, 535};
    QPointer<QWidget> header_;
    QPointer<QWidget> footer_;
    SegmentedInspectorDataSource* active_ = nullptr;
    QPointer<RootInspectorViewController> root_;
    struct Element {
        QPointer<QWidget> view;
        bool owned;  // a title row made here
    };
    std::vector<Element> elements_;
};

}  // namespace pelorin
