#pragma once
// The right-hand pane of the main window. It shows one piece of content
// at a time (or none, which empties it) and answers the split view with
// the widths the content asks for, or 0, 0 and 0 without content.
//
// Presenting the content already shown refreshes the frame: the content
// is asked for its three views again. When content is replaced, the old
// content is told (viewDidDisappear). The frame does not own its content.
#include <QWidget>

#include "ui/kit/PaneWidth.h"

namespace pelorin {

class InspectablePaneDataSource;
class InspectorStackView;

class RootInspectorPane : public QWidget, public SplitViewPaneWidthDataSource {
    Q_OBJECT
public:
    explicit RootInspectorPane(QWidget* parent = nullptr);

    InspectorStackView* stackView() const { return stack_; }
    InspectablePaneDataSource* activeContentController() const { return active_; }

    // Shows `content`, or nothing when null.
    void presentContentFromController(InspectablePaneDataSource* content);

    PaneWidth widthsForPane() const override;
    static PaneWidth defaultPaneWidth() { return PaneWidth::zero(); }

private:
    InspectorStackView* stack_;
    InspectablePaneDataSource* active_ = nullptr;
};

}  // namespace pelorin
