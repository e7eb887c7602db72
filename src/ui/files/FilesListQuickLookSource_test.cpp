/*
 * Drives the quick look source through a real pane, tree controller and outline. The fixture makes
 * entities and matching files on disk, builds the tree, the pane and the source in that order, and
 * waits for the outline to fill. Tests then select rows through the outline's selection model and
 * read the result back from the source.
 */
#include "ui/files/FilesListQuickLookSource.h"

#include <QApplication>
#include <QKeyEvent>

#include <gtest/gtest.h>

#include <fstream>

#include "model/Entities.h"
#include "model/ProjectItemsTestFixture.h"
#include "platform/Observable.h"
#include "platform/UserDefaults.h"
#include "platform/store/ObjectContext.h"
#include "platform/testing/LoopTesting.h"
#include "shared/LPConstants.h"
#include "ui/files/FilesListPane.h"
#include "ui/files/FilesOutlineView.h"
#include "ui/files/FilesTreeController.h"
#include "ui/files/FilesTreeItemModel.h"

namespace pelorin {
namespace {

using pelorin::testing::runLoopUntil;

// A real files list over css/main.scss, img/logo.png (optimised into
// img/logo-out.png) and readme.md, all on disk.
class FilesListQuickLookTest : public pelorin::testing::ProjectItemsTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        start(options());
        project_ = addProject("site");
        LPFolder* root = project_->rootFolder();
        css_ = folder(root, "css");
        scss_ = file<LPFileSCSS>(css_, "main.scss", LPFileTypeSCSS);
        LPFolder* img = folder(root, "img");
        logo_ = file<LPFilePNG>(img, "logo.png", LPFileTypePNG);
        // With both this path and the file written below, logo.png qualifies for comparison;
        // without the file it would get a plain preview.
        logo_->setOutputFullPath(*img->inputFullPath() + "/logo-out.png");
        readme_ = file<LPFileMARKDOWN>(root, "readme.md", LPFileTypeMarkdown);
        std::filesystem::create_directories(*css_->inputFullPath());
        std::filesystem::create_directories(*img->inputFullPath());
        for (const LPFilesystemItem* item : {static_cast<LPFilesystemItem*>(scss_), static_cast<LPFilesystemItem*>(logo_),
                                             static_cast<LPFilesystemItem*>(readme_)}) {
            std::ofstream(*item->inputFullPath()) << "x";
        }
        std::ofstream(*img->inputFullPath() + "/logo-out.png") << "x";
        main().processPendingChanges();

        tree_ = std::make_unique<FilesTreeController>(*controller_, defaults_, current_);
        list_ = std::make_unique<FilesListPane>(*tree_, defaults_, FilesListPane::Services{});
        // Owned by the pane as its child, so the raw pointer is valid only while list_ lives.
        source_ = new FilesListQuickLookSource(*list_);
        list_->resize(300, 600);
        list_->show();
        current_.set(project_->objectID());
        // The end of the rebuild is not enough: the row count must match too, so that the
        // outline's model has caught up with the controller before a test looks up rows.
        ASSERT_TRUE(runLoopUntil([&] {
            return !tree_->isRebuilding() &&
                   shownItems()->rowCount() == static_cast<int>(tree_->rootItemsCount());
        }));
        QApplication::processEvents();
    }
    // The pane was built on the tree controller, and that on the base fixture's controller, so
    // they are torn down in reverse order.
    void TearDown() override {
        list_.reset();
        tree_.reset();
        ControllerTest::TearDown();
    }
    // The rows the list's outline shows.
    FilesTreeItemModel* shownItems() const {
        return static_cast<FilesTreeItemModel*>(list_->outlineView()->model());
    }
    QModelIndex indexOf(const LPFilesystemItem* item) {
        const FilesTreeNode* node = shownItems()->tree().node(FilesTreeNode::identityOf(*item));
        return shownItems()->indexOf(node);
    }
    // Opens the ancestors of each item, then selects all the items in one step, replacing the old
    // selection. The first item becomes the current one, so the order of the arguments decides
    // which row the screen frame and the arrow keys start from.
    void select(std::initializer_list<const LPFilesystemItem*> items) {
        QItemSelection selection;
        for (const LPFilesystemItem* item : items) {
            const QModelIndex index = indexOf(item);
            for (QModelIndex p = index.parent(); p.isValid(); p = p.parent()) list_->outlineView()->expand(p);
            selection.select(index, index);
        }
        list_->outlineView()->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
        if (items.size()) {
            // NoUpdate moves the current index without touching the selection just made.
            list_->outlineView()->selectionModel()->setCurrentIndex(indexOf(*items.begin()),
                                                                    QItemSelectionModel::NoUpdate);
        }
    }

    UserDefaults defaults_;
    Observable<ObjectID> current_{0};
    LPFolder* css_ = nullptr;
    LPFileSCSS* scss_ = nullptr;
    LPFilePNG* logo_ = nullptr;
    LPFileMARKDOWN* readme_ = nullptr;
    std::unique_ptr<FilesTreeController> tree_;
    std::unique_ptr<FilesListPane> list_;
    FilesListQuickLookSource* source_ = nullptr;
};

TEST_F(FilesListQuickLookTest, SelectedRowsBecomeItemsInRowOrder) {
    EXPECT_EQ(source_->numberOfPreviewItems(), 0);
    EXPECT_EQ(source_->previewItemAtIndex(0), std::nullopt);
    EXPECT_TRUE(source_->sourceFrameOnScreenForPanelLaunch().isEmpty());

    // readme_ is passed first and so is current, while the items still come back in row order.
    // Selecting logo_ opens img without selecting it, hence four items and not five.
    select({readme_, css_, scss_, logo_});
    ASSERT_EQ(source_->numberOfPreviewItems(), 4);
    std::vector<std::string> kinds;
    for (int i = 0; i < 4; ++i) {
        const auto item = source_->previewItemAtIndex(i);
        ASSERT_TRUE(item);
        kinds.push_back(*item->previewItemTitle + (item->isImageCompareItem    ? " compare"
                                                   : item->isSourcePreviewItem ? " source " + *item->sourceGrammar
                                                                               : " plain"));
    }
    EXPECT_EQ(kinds, (std::vector<std::string>{"css plain", "main.scss source scss", "logo.png compare",
                                               "readme.md plain"}))
        << "folders first, then files, in the outline's order";
    EXPECT_EQ(source_->previewItemAtIndex(4), std::nullopt);
    EXPECT_FALSE(source_->sourceFrameOnScreenForPanelLaunch().isEmpty());
}

TEST_F(FilesListQuickLookTest, KeysFromAPreviewMoveTheOutlineSelection) {
    select({scss_});
    // Down leaves main.scss, the current row, for a neighbour; the test asks only that exactly one
    // other item ends up selected.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    EXPECT_TRUE(source_->handleEvent(&down));
    const auto names = list_->selectedFilesystemItems();
    ASSERT_EQ(names.size(), 1U);
    EXPECT_NE(names.front(), scss_);
    // A release is refused, so one keystroke does not reach the outline twice.
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Up, Qt::NoModifier);
    EXPECT_FALSE(source_->handleEvent(&up));
}

}  // namespace
}  // namespace pelorin
