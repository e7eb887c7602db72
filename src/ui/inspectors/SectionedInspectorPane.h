#pragma once
// The container of sectioned content in the inspector frame: the
// content's header, its sections in a scroll view (title rows above titled
// sections, separators between them) or its first section alone centred in
// a fixed view, and its footer. While it is the frame's content, every
// presentation shows in the frame at once.
//
// When the frame shows something else, the container forgets header,
// footer and content (viewDidDisappear); a subclass may keep them.
#include <QMargins>
#include <QObject>
#include <QPointer>
#include <vector>

#include "ui/inspectors/InspectablePaneDataSource.h"
#include "ui/inspectors/RootInspectorPane.h"
#include "ui/inspectors/SectionedInspectorDataSource.h"

class QScrollArea;
class QWidget;

namespace pelorin {

class InspectorDocumentView;

class SectionedInspectorPane : public QObject, public InspectablePaneDataSource {
    Q_OBJECT
public:
    explicit SectionedInspectorPane(QObject* parent = nullptr);
    ~SectionedInspectorPane() override;

    QScrollArea* scrollableContainerView() const { return scroll_; }
    InspectorDocumentView* scrollDocumentView() const { return document_; }
    QWidget* staticContainerView() const { return static_; }
    // The view the container shows now: the scroll view or the static one.
    QWidget* view() const { return centerView(); }

    double topPaddingForScrollablePanes() const { return topPadding_; }
    void setTopPaddingForScrollablePanes(double padding) { topPadding_ = padding; }
    bool preserveScrollPosition() const { return preserveScroll_; }
    void setPreserveScrollPosition(bool preserve) { preserveScroll_ = preserve; }
    // Only left and right are used.
    QMargins edgeInsets() const { return insets_; }
    PaneWidth& paneWidth() { return paneWidth_; }
    SectionedInspectorPaneType paneType() const { return paneType_; }

    SectionedInspectorDataSource* activeContentController() const { return active_; }
    RootInspectorPane* rootInspectorPane() const { return root_; }
    void setRootInspectorPane(RootInspectorPane* root) { root_ = root; }

    // Makes `content` the active content and shows it.
    virtual void presentContentFromController(SectionedInspectorDataSource* content);

    QWidget* headerView() const override { return header_; }
    QWidget* centerView() const override;
    QWidget* footerView() const override { return footer_; }
    std::optional<PaneWidth> widthsForPane() const override { return paneWidth_; }
    void viewDidDisappear() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

    // The steps subclasses present with.
    void setPaneType(SectionedInspectorPaneType type) { paneType_ = type; }
    void setHeaderView(QWidget* view) { header_ = view; }
    void setFooterView(QWidget* view) { footer_ = view; }
    void setActiveContentController(SectionedInspectorDataSource* content) { active_ = content; }
    std::vector<InspectorPaneSectionView*>& sectionViewsToLayout() { return toLayout_; }
    // Rebuilds the shown view from sectionViewsToLayout().
    void layoutContainerView();
    // Shows this container in the frame again when the frame shows it.
    void representInFrame();

private:
    QScrollArea* scroll_;
    InspectorDocumentView* document_;
    QWidget* static_;
    double topPadding_ = 4;
    bool preserveScroll_ = false;
    QMargins insets_{15, 0, 15, 0};
    PaneWidth paneWidth_{250, PaneWidth::greatestWidth, 250};
    SectionedInspectorPaneType paneType_ = SectionedInspectorPaneType::scrollable;
    QPointer<QWidget> header_;
    QPointer<QWidget> footer_;
    std::vector<InspectorPaneSectionView*> toLayout_;
    SectionedInspectorDataSource* active_ = nullptr;
    QPointer<RootInspectorPane> root_;
};

}  // namespace pelorin
