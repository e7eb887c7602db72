/*
 * Presents stub content in a container, alone or inside a frame, and checks where the sections
 * land, what becomes of the old ones and when content is told that it resigns. The stub owns its
 * sections, header and footer, so the tests can also see that the container gives them back alive.
 * The last test stands apart: it covers the badge in a title row and needs no container.
 */
#include "ui/inspectors/SectionedInspectorPane.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ui/inspectors/InspectorDocumentView.h"
#include "ui/inspectors/InspectorPaneSectionHeaderBadgeView.h"
#include "ui/inspectors/InspectorPaneSectionHeaderView.h"
#include "ui/inspectors/InspectorPaneSectionView.h"
#include "ui/inspectors/InspectorSeparatorView.h"
#include "ui/inspectors/InspectorStackView.h"
#include "ui/inspectors/RootInspectorPane.h"

namespace pelorin {
namespace {

// Without a title the section gets no title row. It has no parent at first; the content it is put
// into deletes it.
InspectorPaneSectionView* sectionOf(int height, const std::optional<QString>& title = std::nullopt) {
    auto* section = new InspectorPaneSectionView;
    section->setTitle(title);
    section->setFixedHeight(height);
    return section;
}

// Sectioned content made of sections a test gives it.
struct Content : SectionedInspectorDataSource, SectionedInspectorListener {
    std::vector<InspectorPaneSectionView*> sections;
    SectionedInspectorPaneType type = SectionedInspectorPaneType::scrollable;
    QWidget* header = nullptr;
    QWidget* footer = nullptr;
    int resigned = 0;
    // Content declared after its container is destroyed first, while its sections may still sit in
    // there. A widget being deleted takes itself out of its parent, so nothing is deleted twice.
    ~Content() override {
        for (auto* s : sections) delete s;
        delete header;
        delete footer;
    }
    SectionedInspectorPaneType typeOfPane() override { return type; }
    QWidget* headerView() override { return header; }
    std::vector<InspectorPaneSectionView*> mainContentViews() override { return sections; }
    QWidget* footerView() override { return footer; }
    void willResignActiveStatus() override { ++resigned; }
};

// Picks the views of one class and keeps their order; qobject_cast gives null for the others.
template <class T>
std::vector<T*> elementsOfKind(const InspectorDocumentView& document) {
    std::vector<T*> found;
    for (QWidget* view : document.elementViews())
        if (auto* v = qobject_cast<T*>(view)) found.push_back(v);
    return found;
}

TEST(SectionedInspectorTest, LaysOutRowsSectionsAndSeparatorsInTheScrollView) {
    SectionedInspectorPane container;
    Content content;
    content.sections = {sectionOf(40, QString("Options")), sectionOf(30), sectionOf(20, QString("Output"))};
    // The only separator left is the one after the first section: the second wants none and the
    // last has nothing following it.
    content.sections[1]->setWantsBottomSeparator(false);
    container.presentContentFromController(&content);

    InspectorDocumentView& document = *container.scrollDocumentView();
    EXPECT_EQ(container.centerView(), container.scrollableContainerView());
    EXPECT_EQ(elementsOfKind<InspectorPaneSectionHeaderView>(document).size(), 2u);
    EXPECT_EQ(elementsOfKind<InspectorSeparatorView>(document).size(), 1u);
    QScrollArea* scroll = container.scrollableContainerView();
    scroll->resize(300, 600);
    scroll->show();
    // Delivers the queued layout requests, so that the geometry read below is final.
    QCoreApplication::sendPostedEvents();
    // At 600 high the scroll area has room for the whole document, so no scroll bar takes up
    // width.
    ASSERT_EQ(document.width(), 300);
    // Options row 4, body 46..86, separator 118, section 151..181, Output
    // row 181-4=177, body 219..239.
    EXPECT_EQ(content.sections[0]->geometry(), QRect(13, 46, 300 - 13 - 15, 40));
    EXPECT_EQ(content.sections[1]->geometry().top(), 151);
    EXPECT_EQ(content.sections[2]->geometry().top(), 219);
    // The last section starts at 219, is 20 high and has no bottom margin here.
    EXPECT_EQ(document.heightForWidth(300), 239);
}

TEST(SectionedInspectorTest, PresentingNewContentRemovesEverythingOfTheOld) {
    SectionedInspectorPane container;
    Content first;
    first.sections = {sectionOf(40, QString("A")), sectionOf(30)};
    container.presentContentFromController(&first);
    Content second;
    second.sections = {sectionOf(10)};
    container.presentContentFromController(&second);
    const std::vector<QWidget*> shown = container.scrollDocumentView()->elementViews();
    // One untitled section makes one element: the old title row and separator must be gone as well
    // as the old sections.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.front(), second.sections.front());
    // Detached but still alive, as its content owns it.
    EXPECT_EQ(first.sections[0]->parentWidget(), nullptr);
    EXPECT_EQ(first.resigned, 1);
}

TEST(SectionedInspectorTest, TheSameContentAgainIsToldItResigns) {
    SectionedInspectorPane container;
    Content content;
    content.sections = {sectionOf(10)};
    container.presentContentFromController(&content);
    // At the first presentation there was no active content to tell.
    EXPECT_EQ(content.resigned, 0);
    container.presentContentFromController(&content);
    // The container does not compare old and new content, so presenting the same one again counts
    // as a change.
    EXPECT_EQ(content.resigned, 1);
}

TEST(SectionedInspectorTest, StaticCentredShowsTheFirstSectionOnlyInTheMiddle) {
    SectionedInspectorPane container;
    Content content;
    content.type = SectionedInspectorPaneType::staticCentered;
    content.sections = {sectionOf(40, QString("ignored title")), sectionOf(30), sectionOf(30)};
    container.presentContentFromController(&content);
    QWidget* view = container.centerView();
    EXPECT_EQ(view, container.staticContainerView());
    view->resize(300, 400);
    // Lays out at once, without the view being shown.
    view->layout()->activate();
    // The free height is shared equally: (400 − 40) / 2 = 180. The static view has no insets, so
    // the section gets the full width of 300.
    EXPECT_EQ(content.sections[0]->geometry(), QRect(0, 180, 300, 40));
    // Sections after the first are never put into the static view.
    EXPECT_EQ(content.sections[1]->parentWidget(), nullptr);
    EXPECT_TRUE(container.scrollDocumentView()->elementViews().empty());
}

TEST(SectionedInspectorTest, ShowsInTheFrameOnlyWhileTheFrameShowsIt) {
    RootInspectorPane frame;
    SectionedInspectorPane container;
    // Knowing the frame is not enough: until the frame shows the container, presenting content
    // leaves the frame alone.
    container.setRootInspectorPane(&frame);
    Content content;
    content.header = new QWidget;
    content.sections = {sectionOf(10)};
    container.presentContentFromController(&content);
    EXPECT_EQ(frame.stackView()->headerView(), nullptr);

    // From here on the frame shows the container, so the next presentation must reach it without
    // another call to the frame.
    frame.presentContentFromController(&container);
    Content next;
    next.footer = new QWidget;
    next.sections = {sectionOf(10)};
    container.presentContentFromController(&next);
    // The new content has no header, so the earlier one must have left its slot.
    EXPECT_EQ(frame.stackView()->headerView(), nullptr);
    EXPECT_EQ(frame.stackView()->footerView(), next.footer);
    // The widths are the container's own defaults; the content has no say in them.
    EXPECT_EQ(frame.widthsForPane(), PaneWidth(250, 20000, 250));

    // Shown no longer, the container forgets header, footer and content.
    frame.presentContentFromController(nullptr);
    EXPECT_EQ(container.footerView(), nullptr);
    EXPECT_EQ(container.activeContentController(), nullptr);
}

TEST(SectionedInspectorTest, AContainerThatGoesAwayWhileShownEmptiesTheFrame) {
    RootInspectorPane frame;
    // Held by pointer so that it can be destroyed while the frame is still there.
    auto container = std::make_unique<SectionedInspectorPane>();
    container->setRootInspectorPane(&frame);
    Content content;
    content.footer = new QWidget;
    content.sections = {sectionOf(10)};
    container->presentContentFromController(&content);
    frame.presentContentFromController(container.get());
    container.reset();
    EXPECT_EQ(frame.activeContentController(), nullptr);
    EXPECT_EQ(frame.stackView()->centerView(), nullptr);
    // The footer was in the frame and not in the container, and must be handed back instead of
    // going down with either.
    EXPECT_EQ(content.footer->parentWidget(), nullptr);
    // Without content the frame falls back to its default width.
    EXPECT_EQ(frame.widthsForPane(), PaneWidth::zero());
}

TEST(SectionedInspectorTest, BadgeWidthFollowsItsText) {
    // From one to three characters each adds 4 to the width; five give 34, less than the 36 that
    // steps of 4 would reach.
    const std::vector<std::pair<std::optional<QString>, int>> cases = {
        {std::nullopt, 0},   {QString(""), 0},     {QString("1"), 20},
        {QString("12"), 24}, {QString("123"), 28}, {QString("12345"), 34}};
    for (const auto& [text, width] : cases) {
        SCOPED_TRACE(text.value_or("(none)").toStdString());
        EXPECT_EQ(InspectorPaneSectionHeaderBadgeView::widthForBadge(text), width);
        InspectorPaneSectionView section;
        section.setTitle(QString("Imports"));
        section.setBadgeString(text);
        // Separate from the section and only pointed at it, so the row must take title and badge
        // from there.
        InspectorPaneSectionHeaderView row;
        row.resize(200, 22);
        row.setAssociatedSectionView(&section);
        EXPECT_EQ(row.badgeView()->width(), width);
        // The row is never shown in this test, so isVisible() would be false throughout;
        // isVisibleTo() tells whether the badge would appear along with the row.
        EXPECT_EQ(row.badgeView()->isVisibleTo(&row), width > 0);
        EXPECT_EQ(row.titleLabel()->text(), "Imports");
    }
}

}  // namespace
}  // namespace pelorin
