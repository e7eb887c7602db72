/*
 * Tests the container with real widgets: where the column's elements land, how one category
 * replaces another, and when the frame is touched. Category plays the settings page and owns its
 * sections, and topsOf shows the scroll area and forces a layout before reading positions. Each
 * test declares its categories after the container, so the sections are destroyed first and the
 * container then finds its pointers to them null.
 */
#include "ui/inspectors/SegmentedInspectorViewController.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLayout>
#include <QScrollArea>

#include "ui/inspectors/InspectorStackView.h"
#include "ui/inspectors/RootInspectorViewController.h"
#include "ui/inspectors/SegmentedInspectorDataSource.h"
#include "ui/inspectors/SegmentedInspectorSectionHeaderView.h"
#include "ui/inspectors/SegmentedInspectorSectionView.h"
#include "ui/kit/AutoWidthColumnDocumentView.h"

namespace pelorin {
namespace {

struct Category : SegmentedInspectorDataSource {
    std::vector<SegmentedInspectorSectionView*> sections;
    ~Category() override {
        // Works for a section in a column as well as a detached one, since a destroyed widget
        // removes itself from its parent.
        for (auto* s : sections) delete s;
    }
    std::vector<SegmentedInspectorSectionView*> sectionViews() override { return sections; }
};

SegmentedInspectorSectionView* section(int height, double top, double bottom,
                                       std::optional<QString> title = std::nullopt) {
    auto* s = new SegmentedInspectorSectionView;
    s->setFixedHeight(height);
    s->setMarginTop(top);
    s->setMarginBottom(bottom);
    s->setTitle(title);
    return s;
}

// The tops of the column's elements, once shown at a width.
std::vector<int> topsOf(SegmentedInspectorViewController& container) {
    QScrollArea* scroll = container.scrollableContainerView();
    // 2000 is taller than any column in the table, so the spare height goes to the stretch at the
    // bottom and does not move the tops.
    scroll->resize(700, 2000);
    scroll->show();
    // A new or resized widget gets its geometry through posted events; without delivering them and
    // activating the layout, the tops read below could be stale.
    QCoreApplication::sendPostedEvents();
    container.scrollDocumentView()->columnView()->layout()->activate();
    std::vector<int> tops;
    // Geometry is relative to the parent, so these tops count from the column's upper edge and not
    // from the scroll area's.
    for (QWidget* view : container.columnElements()) tops.push_back(view->geometry().top());
    return tops;
}

TEST(SegmentedInspectorTest, StacksSectionsAndTitleRowsWithTheirMargins) {
    struct Case {
        const char* name;
        std::vector<std::tuple<int, double, double, bool>> sections;  // height, top, bottom, titled
        std::vector<int> tops;
        int columnHeight;
    };
    // In the sums, 22 is the title row's height, 12 its bottom margin and 24 its top margin. The
    // first case drops the top margin of 30 and keeps the bottom one: 40 + 8 = 48. In the last,
    // the tops come to 0, 74 and 113, and the column to 133.
    const std::vector<Case> cases = {
        {"a single untitled section sits at the top whatever its margin", {{40, 30, 8, false}}, {0}, 48},
        {"a titled first section: the row at the top, the section after the row's and its own margin",
         {{40, 6, 0, true}},
         {0, 22 + 12 + 6},
         22 + 12 + 6 + 40},
        {"B titled after A: B's row after A's bottom margin and its own top margin",
         {{40, 0, 10, false}, {20, 5, 0, true}},
         {0, 40 + 10 + 24, 40 + 10 + 24 + 22 + 12 + 5},
         40 + 10 + 24 + 22 + 12 + 5 + 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SegmentedInspectorViewController container;
        Category category;
        for (const auto& [height, top, bottom, titled] : c.sections)
            category.sections.push_back(
                section(height, top, bottom, titled ? std::optional<QString>("Title") : std::nullopt));
        container.presentContentFromController(&category);
        EXPECT_EQ(topsOf(container), c.tops);
        // The size hint includes the last bottom margin, which no element's top would reveal; the
        // final stretch adds nothing to it.
        EXPECT_EQ(container.scrollDocumentView()->columnView()->layout()->sizeHint().height(),
                  c.columnHeight);
    }
}

TEST(SegmentedInspectorTest, ANewCategoryReplacesTheOldOneAndTheFrameOnlyWhileShown) {
    RootInspectorViewController frame;
    SegmentedInspectorViewController container;
    container.setRootInspectorViewController(&frame);
    EXPECT_EQ(container.centerView(), static_cast<QWidget*>(container.scrollableContainerView()));
    // The middle number is the value expected of PaneWidth::greatestWidth, the maximum the
    // container starts with.
    EXPECT_EQ(container.widthsForPane(), PaneWidth(535, 20000, 535));

    Category general;
    general.sections = {section(10, 0, 0, QString("General"))};
    container.presentContentFromController(&general);
    // The container knows the frame but is not yet its active content, so presenting a category
    // fills the column only.
    EXPECT_EQ(frame.stackView()->centerView(), nullptr);

    frame.presentContentFromController(&container);
    Category build;
    build.sections = {section(10, 0, 0)};
    container.presentContentFromController(&build);
    // The new section is untitled, so it is the column's sole element; the old title row is gone
    // too.
    EXPECT_EQ(container.columnElements(), std::vector<QWidget*>{build.sections.front()});
    // The replaced section is detached, not deleted, and still belongs to its category.
    EXPECT_EQ(general.sections.front()->parentWidget(), nullptr);
    EXPECT_EQ(frame.stackView()->centerView(), static_cast<QWidget*>(container.scrollableContainerView()));
    EXPECT_EQ(frame.widthsForPane(), PaneWidth(535, 20000, 535));
    // Showing nothing in the frame must reach the container's viewDidDisappear, the one place that
    // clears the active content.
    frame.presentContentFromController(nullptr);
    EXPECT_EQ(container.activeContentController(), nullptr);
}

}  // namespace
}  // namespace pelorin
