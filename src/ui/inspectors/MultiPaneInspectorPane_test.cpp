/*
 * Drives the paged inspector container with two fake contents and checks which page each content
 * is told to show. Pages logs the calls it gets, so a test can check their order as well as the
 * outcome; Single has no pages and brings its own header. Page changes go through the tab bar's
 * current index, except where the action has to be called directly.
 */
#include "ui/inspectors/MultiPaneInspectorPane.h"

#include <gtest/gtest.h>

#include <QScrollArea>
#include <QTabBar>

#include "ui/inspectors/InspectorPaneSectionView.h"
#include "ui/inspectors/InspectorStackView.h"
#include "ui/inspectors/RootInspectorPane.h"

namespace pelorin {
namespace {

// Content with pages; it records in which order it was asked.
struct Pages : MultiPaneInspectorDataSource {
    std::vector<QString> titles;
    // Starts outside the valid pages, so an expected 0 proves that the container wrote it.
    int active = -1;
    std::vector<std::string> asked;
    InspectorPaneSectionView section;
    QWidget ownHeader;
    std::vector<QString> orderedPaneTitles() const override { return titles; }
    int indexOfActivePane() const override { return active; }
    void setIndexOfActivePane(int index) override {
        active = index;
        asked.push_back("index " + std::to_string(index));
    }
    QWidget* headerView() override {
        asked.push_back("header");
        return &ownHeader;
    }
    // The active page goes into the entry, so sections asked for before the first page was written
    // would show up as "sections of -1".
    std::vector<InspectorPaneSectionView*> mainContentViews() override {
        asked.push_back("sections of " + std::to_string(active));
        return {&section};
    }
};

struct Single : SectionedInspectorDataSource {
    InspectorPaneSectionView section;
    QWidget header;
    QWidget* headerView() override { return &header; }
    std::vector<InspectorPaneSectionView*> mainContentViews() override { return {&section}; }
};

// Reads the titles back from the bar, left to right, for comparison with the ones given.
std::vector<QString> tabs(const QTabBar& bar) {
    std::vector<QString> titles;
    titles.reserve(static_cast<std::size_t>(bar.count()));
    for (int i = 0; i < bar.count(); ++i) titles.push_back(bar.tabText(i));
    return titles;
}

TEST(MultiPaneInspectorTest, ContentWithPagesGetsTheSegmentsAsHeaderAndTheLastPage) {
    MultiPaneInspectorPane container;
    Pages css;
    css.titles = {"Options", "Linked Files"};
    container.presentContentFromController(&css);
    EXPECT_EQ(tabs(*container.segmentedControl()), css.titles);
    EXPECT_EQ(container.headerView(), container.segmentedControlContainerView());
    EXPECT_EQ(css.active, 0);

    // Setting the index emits currentChanged, which runs the same path as a click and presents css
    // again with page 1.
    container.segmentedControl()->setCurrentIndex(1);
    EXPECT_EQ(css.active, 1);
    // The page is written before anything else is asked; the content's own
    // header never is.
    EXPECT_EQ(css.asked, (std::vector<std::string>{"index 0", "sections of 0", "index 1", "sections of 1"}));

    Pages sass;
    sass.titles = {"Options", "Linked Files", "Output"};
    container.presentContentFromController(&sass);
    // Page 1 exists among the three titles, so it carries over from css.
    EXPECT_EQ(sass.active, 1);
    EXPECT_EQ(container.segmentedControl()->currentIndex(), 1);
}

TEST(MultiPaneInspectorTest, ARememberedPageTheContentLacksFallsBackToTheFirst) {
    MultiPaneInspectorPane container;
    Pages six;
    six.titles = {"A", "B", "C", "D", "E", "F"};
    container.presentContentFromController(&six);
    // Page 5 is the last of six, beyond the end of the three pages shown next.
    container.segmentedControl()->setCurrentIndex(5);
    ASSERT_EQ(six.active, 5);
    Pages three;
    three.titles = {"A", "B", "C"};
    container.presentContentFromController(&three);
    EXPECT_EQ(three.active, 0);
    EXPECT_EQ(container.segmentedControl()->currentIndex(), 0);
    // The first page is now the one remembered.
    Pages sixAgain;
    sixAgain.titles = six.titles;
    container.presentContentFromController(&sixAgain);
    EXPECT_EQ(sixAgain.active, 0);
}

TEST(MultiPaneInspectorTest, ContentWithoutPagesKeepsItsHeaderAndResetsThePage) {
    MultiPaneInspectorPane container;
    Pages first;
    first.titles = {"A", "B"};
    container.presentContentFromController(&first);
    // Page 1 has to be remembered first, or the 0 expected at the end would prove nothing.
    container.segmentedControl()->setCurrentIndex(1);
    Single folder;
    container.presentContentFromController(&folder);
    EXPECT_EQ(container.headerView(), &folder.header);
    // The page is forgotten: the next content with pages starts on the first.
    Pages second;
    second.titles = {"A", "B"};
    container.presentContentFromController(&second);
    EXPECT_EQ(second.active, 0);
}

TEST(MultiPaneInspectorTest, ClickingTheSelectedSegmentPresentsNothingAgain) {
    MultiPaneInspectorPane container;
    Pages pages;
    pages.titles = {"A", "B"};
    container.presentContentFromController(&pages);
    const std::size_t asked = pages.asked.size();
    // Called directly because the tab bar emits nothing when its current index is set again. Page
    // 0 equals the remembered one, so the call returns before asking for sections.
    container.segmentedControlAction(0);
    EXPECT_EQ(pages.asked.size(), asked);
}

TEST(MultiPaneInspectorTest, ANewPageShowsInTheFrameAtOnce) {
    RootInspectorPane frame;
    MultiPaneInspectorPane container;
    container.setRootInspectorPane(&frame);
    Pages pages;
    pages.titles = {"A", "B"};
    container.presentContentFromController(&pages);
    frame.presentContentFromController(&container);
    EXPECT_EQ(frame.stackView()->headerView(), container.segmentedControlContainerView());
    container.segmentedControl()->setCurrentIndex(1);
    EXPECT_EQ(pages.active, 1);
    EXPECT_EQ(frame.stackView()->centerView(), static_cast<QWidget*>(container.scrollableContainerView()));
    // Locals go in reverse order, so the content and the container are destroyed before the frame;
    // the frame is given null content while both still exist.
    frame.presentContentFromController(nullptr);
}

}  // namespace
}  // namespace pelorin
