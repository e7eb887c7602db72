// Every control of every file option pane over a real model controller:
// what it shows for one file and for two that disagree, and that a user's
// change reaches both files and the project's configuration file within
// the write delay.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <sstream>

#include "BuildPaths.h"
#include "model/ConfigFileKeyTables.h"
#include "model/ConfigFileSync.h"
#include "model/ControllerTestFixture.h"
#include "platform/Process.h"
#include "platform/RecordingDesktopServices.h"
#include "platform/UserDefaults.h"
#include "platform/testing/LoopTesting.h"
#include "platform/testing/RecordingAlertPresenter.h"
#include "ui/inspectors/FileInspectorPane.h"
#include "ui/inspectors/ImportsTableCellView.h"
#include "ui/inspectors/ImportsTableRowView.h"
#include "ui/inspectors/InspectorBottomBarView.h"
#include "ui/inspectors/InspectorPaneSectionView.h"
#include "ui/inspectors/NoImportsView.h"
#include "ui/inspectors/options/FileOptionPane.h"
#include "ui/inspectors/options/ScriptLinkListView.h"
#include "ui/kit/OptionControls.h"
#include "ui/kit/ShieldCheckboxButton.h"

namespace pelorin {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// The fixture starts a model controller with one project, "site", and a FileInspectorPane that
// asks for its project and selection through callbacks. A test adds files to the model, assigns
// selection_, presents a pane by its interface name, then works the pane's widgets or its drop and
// remove methods. Results are read back from the model, from the widgets, or from the
// configuration file once the run loop has let the delayed write happen. Assigning selection_
// alone refreshes nothing: the pane has to be presented again.
class FileOptionPaneTest : public testing::ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        auto o = options();
        // The delay must be set before start() takes the options. It is short so that a test
        // waiting for the configuration file does not wait long, yet the write still comes later
        // than the edit.
        o.settingsFileRewriteDelay = 200ms;
        ModelController& model = start(std::move(o));
        project_ = addProject("site");
        FileInspectorPane::Services services;
        services.modelController = &model;
        services.defaults = &defaults_;
        services.filesListIsActive = [] { return true; };
        services.selectedProjectOrFramework = [this] { return project_; };
        // The callback reads selection_ at the time of the call, so a test changes what the panes
        // see by assigning the member, without telling the host.
        services.selectedItems = [this] { return selection_; };
        host_ = std::make_unique<FileInspectorPane>(std::move(services));
        // The panes are asked for by name later, so their makers have to be in the factory before
        // the first host_->pane() call.
        registerFileOptionPanes(host_->paneFactory());
    }
    void TearDown() override {
        // The host holds pointers to the model controller and to defaults_, so it has to go before
        // the base class takes the controller down.
        host_.reset();
        ControllerTest::TearDown();
    }

    // Puts a file into the model only; nothing is written to disk. The path is relative to the
    // project and must start with a slash: "/js/app.js" gives the file name "app.js" and a full
    // path below root_/site.
    LPFilesystemItem* addFile(const std::string& entity, const std::string& path) {
        auto* item = static_cast<LPFilesystemItem*>(main().insertNewObject(entity));
        item->setInputAbbreviatedPath(path);
        // Joined as strings on purpose: the path starts with a slash, and std::filesystem's
        // operator/ would take it as absolute and drop the project folder.
        item->setInputFullPath((root_ / "site").string() + path);
        item->setInputFilename(path.substr(path.rfind('/') + 1));
        item->setParentProject(project_);
        main().processPendingChanges();
        return item;
    }

    // The file's entry in the configuration file on disk, or null.
    json writtenEntry(const std::string& path) const {
        // The file is read anew on each call because callers poll while the delayed write is
        // pending; before the first write it may not exist yet.
        std::ifstream in(root_ / "site" / ConfigFileSync::visibleConfigFileName);
        if (!in) return nullptr;
        std::stringstream text;
        text << in.rdbuf();
        // With exceptions turned off, text that does not parse comes back as a discarded value.
        // That ends as null below, so a poll simply tries again.
        const json config = json::parse(text.str(), nullptr, false);
        if (config.is_discarded() || !config.contains("files") || !config["files"].contains(path)) return nullptr;
        return config["files"][path];
    }

    // Fetches the pane and asks it for its content views. The result is dropped: the call is made
    // because it brings the controls in line with the current selection. Call it again after
    // changing selection_; outlets fetched before stay usable.
    FileInspectorChildPane* present(const std::string& pane) {
        FileInspectorChildPane* p = host_->pane(pane);
        if (auto* content = dynamic_cast<SectionedInspectorDataSource*>(p)) content->mainContentViews();
        return p;
    }

    UserDefaults defaults_;
    LPProject* project_ = nullptr;
    std::vector<LPFilesystemItem*> selection_;
    std::unique_ptr<FileInspectorPane> host_;
};

// Two values the control can show: the first two items of a pop-up, on and
// off for a check box, two qualities for a slider.
std::pair<Value, Value> twoValues(const OptionDescriptor& option) {
    // The first value is what a single file must show and the second makes the other file
    // disagree, so the two must differ. For a slider they are 30 and 60, leaving 45 free as the
    // user's new value.
    switch (option.kind) {
    case OptionControlKind::popUp: {
        auto value = [](const OptionItem& item) { return item.identifier ? Value(*item.identifier) : Value(item.tag); };
        // Takes for granted that a pop-up has at least two items; a shorter one would be read past
        // its end.
        return {value(option.items[0]), value(option.items[1])};
    }
    case OptionControlKind::checkBox: return {Value(false), Value(true)};
    default: return {Value(30), Value(60)};
    }
}

// Looks up the short key under which an attribute is written to the configuration file. An unknown
// model class or attribute gives an empty string, which the caller turns into a failure.
std::string configKey(const std::string& entity, const std::string& attribute) {
    if (const FileKindSpec* kind = fileKindSpec(entity)) {
        for (const FileOptionSpec& option : kind->options)
            if (attribute == option.attribute) return option.shortKey;
    }
    return {};
}

// Brings a model value into the form it has in the configuration file. A bool must stay a bool,
// because nlohmann's json does not hold true and 1 equal. The value must be a string, a bool or an
// integer; a null one cannot be passed.
json asJson(const Value& v) {
    if (auto s = v.toString()) return *s;
    if (v.isBool()) return *v.boolPtr();
    return *v.toInteger();
}

// Each option gets two new files, /f1.x and /f2.x for the first one, so values set for one option
// cannot colour the check of the next. The steps follow one another: one file selected, both
// selected, the user's change, then the wait for the configuration file.
TEST_F(FileOptionPaneTest, EveryControlShowsOneValueTheMixedStateAndWritesThroughToTheConfigurationFile) {
    int fileNumber = 0;
    for (const FileOptionPaneSpec& spec : fileOptionPaneSpecs()) {
        for (const std::string& entity : spec.entities) {
        for (const FileOptionSection& section : spec.sections) {
            for (const OptionDescriptor& option : section.options) {
                SCOPED_TRACE(spec.interfaceName + " " + entity + " " + option.outlet);
                const auto [first, second] = twoValues(option);
                const std::string pathA = "/f" + std::to_string(++fileNumber) + ".x";
                const std::string pathB = "/f" + std::to_string(++fileNumber) + ".x";
                LPFilesystemItem* a = addFile(entity, pathA);
                LPFilesystemItem* b = addFile(entity, pathB);
                a->setValueForKey(option.key, first);
                b->setValueForKey(option.key, second);
                main().processPendingChanges();

                // One file: its value.
                selection_ = {a};
                FileInspectorChildPane* pane = present(spec.interfaceName);
                ASSERT_TRUE(pane);
                // Controls are found by the outlet name in their descriptor, so this also proves
                // that the pane built the control the table asks for.
                QWidget* control = pane->outlet(QString::fromStdString(option.outlet));
                ASSERT_TRUE(control);
                auto* combo = qobject_cast<QComboBox*>(control);
                auto* box = qobject_cast<QCheckBox*>(control);
                auto* slider = qobject_cast<QAbstractSlider*>(control);
                if (combo) {
                    ASSERT_GE(combo->currentIndex(), 0);
                    // An item's data may be a string or a number, so both sides are compared as
                    // text.
                    EXPECT_EQ(combo->currentData().toString().toStdString(),
                              first.isString() ? *first.toString() : std::to_string(*first.toInteger()));
                } else if (box) {
                    // The first file holds false, so a box for a single file is plainly off;
                    // without the tristate check, a box that still offers the mixed state would
                    // pass.
                    EXPECT_EQ(box->checkState(), Qt::Unchecked);
                    EXPECT_FALSE(box->isTristate());
                } else {
                    ASSERT_TRUE(slider);
                    EXPECT_EQ(slider->value(), 30);
                }

                // Two files that disagree: the mixed state.
                selection_ = {a, b};
                present(spec.interfaceName);
                if (combo) {
                    // No item stands for two different values, so the pop-up must show none; index
                    // -1 is Qt's "nothing current".
                    EXPECT_EQ(combo->currentIndex(), -1);
                }
                if (box) {
                    EXPECT_EQ(box->checkState(), Qt::PartiallyChecked);
                }
                // A slider has no mixed position of its own, so the text beside it has to tell.
                // Sliders without such a label are not checked for the mixed state.
                if (slider && !option.valueLabelOutlet.empty()) {
                    auto* label = pane->outlet(QString::fromStdString(option.valueLabelOutlet));
                    ASSERT_TRUE(label);
                    EXPECT_EQ(static_cast<QLabel*>(label)->text(), "[Multiple Values]");
                }

                // The user's choice reaches both files and the configuration file.
                if (combo) {
                    // The row is looked up by its data and not assumed to be 0, since the pop-up
                    // may hold rows that the table's item list does not place there. The data type
                    // must match what the item holds: a string or a 64-bit number.
                    const int row = combo->findData(first.isString() ? QVariant(QString::fromStdString(*first.toString()))
                                                                     : QVariant::fromValue<qlonglong>(*first.toInteger()));
                    ASSERT_GE(row, 0);
                    combo->setCurrentIndex(row);
                    // Qt sends activated() for a user's choice and not for setCurrentIndex(), so
                    // the test sends it itself; otherwise the choice would not count as the
                    // user's.
                    emit combo->activated(row);
                } else if (box) {
                    box->click();  // from mixed to on
                } else {
                    // Neither file holds 45, so both have to change.
                    slider->setValue(45);
                }
                // For a pop-up the choice is the value the first file already has, so the second
                // must follow; a box goes to on, which the second file has, so the first must
                // follow.
                const Value expected = combo ? first : box ? Value(true) : Value(45);
                // The model is checked before the run loop turns: the edit has to reach both files
                // at once, and just the write to disk may lag.
                EXPECT_EQ(asJson(a->valueForKey(option.key)), asJson(expected));
                EXPECT_EQ(asJson(b->valueForKey(option.key)), asJson(expected));
                const std::string key = configKey(entity, option.key);
                ASSERT_FALSE(key.empty()) << "no configuration key for " << option.key;
                // The minute is an upper limit, not a wait: the loop stops as soon as both entries
                // are right. Running the event loop is what lets the delayed write take place.
                EXPECT_TRUE(testing::runLoopUntil(
                    [&] {
                        const json ea = writtenEntry(pathA), eb = writtenEntry(pathB);
                        // value() throws on anything but an object, so that is asked first. A key
                        // not written yet reads as null, which equals none of the expected values.
                        return ea.is_object() && eb.is_object() && ea.value(key, json()) == asJson(expected) &&
                               eb.value(key, json()) == asJson(expected);
                    },
                    60s))
                    << key << " " << writtenEntry(pathA).dump() << " " << writtenEntry(pathB).dump();
            }
        }
        }
    }
}

// Three files cover the cases of one bit: /a.svg lacks it, /b.svg has it, and /c.svg has no mask.
// The click has to set the bit in the first, leave the second as it was and not give the third a
// mask.
TEST_F(FileOptionPaneTest, SvgPluginBoxesWriteOnlyTheirBitOfFilesThatHoldAMask) {
    LPFilesystemItem* a = addFile("LPFileSVG", "/a.svg");
    LPFilesystemItem* b = addFile("LPFileSVG", "/b.svg");
    LPFilesystemItem* none = addFile("LPFileSVG", "/c.svg");
    // Both bits lie above 31, so the masks have to be carried in 64 bits from the box to the
    // attribute.
    const std::int64_t bit34 = std::int64_t{1} << 34, bit35 = std::int64_t{1} << 35;
    a->setValueForKey("pluginMask", Value(bit35 | 1));
    b->setValueForKey("pluginMask", Value(bit34 | 1));
    selection_ = {a, b, none};
    FileInspectorChildPane* pane = present("iSVG");
    auto* dimensions = qobject_cast<QCheckBox*>(pane->outlet("removeDimensionsCheckbox"));
    auto* cleanup = qobject_cast<QCheckBox*>(pane->outlet("cleanupAttrsCheckbox"));
    ASSERT_TRUE(dimensions && cleanup);
    // Bit 34 is off in the first file and on in the second, hence mixed.
    EXPECT_EQ(dimensions->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(cleanup->checkState(), Qt::PartiallyChecked);  // the file without a mask counts as all off
    dimensions->click();
    // The bits already there, 35 and 0, must survive: the box adds its bit 34 to each file's own
    // mask and does not copy one mask over all the files. No plugin in the table owns bit 35, and
    // it is still kept.
    EXPECT_EQ(a->valueForKey("pluginMask").toInteger(), bit35 | bit34 | 1);
    EXPECT_EQ(b->valueForKey("pluginMask").toInteger(), bit34 | 1);
    EXPECT_TRUE(none->valueForKey("pluginMask").isNull());
}

// The first argument of dropLinks and removeLinks names the list: 0 for the prepends, 1 for the
// appends. One link from a statement stands in the appends from the start and has to outlast the
// drops and removals made by hand.
TEST_F(FileOptionPaneTest, PrependedFilesDroppedOnTheScriptPaneAreSavedAndRemovedByHandOnly) {
    auto* app = static_cast<LPFile*>(addFile("LPFileJS", "/js/app.js"));
    auto* lib = static_cast<LPFile*>(addFile("LPFileJS", "/js/lib.js"));
    auto* util = static_cast<LPFile*>(addFile("LPFileJS", "/js/util.js"));
    auto* fromStatement = static_cast<LPFile*>(addFile("LPFileJS", "/js/statement.js"));
    for (LPFile* f : {app, lib, util, fromStatement}) {
        // addFile sets neither file type nor validity, so a test about linking has to give both
        // itself.
        f->setFileType(LPFileTypeJavaScript);
        f->setValid(true);
    }
    // A link read from a statement in the file.
    auto* statement = main().insert<LPImportLink>();
    // Type 1 places the link among the appends, where removeLinks(1, ...) looks for it further
    // down.
    statement->setType(std::int64_t{1});
    statement->setCreatedInApp(false);
    statement->setBaseFile(app);
    statement->setLinkedFile(fromStatement);
    main().processPendingChanges();
    selection_ = {app};
    auto* pane = dynamic_cast<FileOptionPane*>(host_->pane("iJavascript"));
    ASSERT_TRUE(pane);
    auto path = [&](LPFile* f) { return QString::fromStdString(*f->inputFullPath()); };

    // Dropping lib then util at row 0: util ends first, both prepends made by hand.
    EXPECT_TRUE(pane->canDropLinks(ScriptLinkDragSource::filesList, {path(lib)}));
    EXPECT_FALSE(pane->canDropLinks(ScriptLinkDragSource::filesList, {path(fromStatement)}));  // linked already
    EXPECT_FALSE(pane->canDropLinks(ScriptLinkDragSource::other, {path(lib)}));
    EXPECT_TRUE(pane->dropLinks(0, ScriptLinkDragSource::filesList, {path(lib)}, 0, -1));
    EXPECT_TRUE(pane->dropLinks(0, ScriptLinkDragSource::filesList, {path(util)}, 0, -1));
    std::vector<std::string> order;
    for (LPImportLink* link : app->imports()) order.push_back(*link->linkedFile()->inputFilename());
    // The second drop at row 0 pushes lib.js down to row 1. imports() lists the prepends before
    // the append, so the statement's link comes last although it was made first.
    EXPECT_EQ(order, (std::vector<std::string>{"util.js", "lib.js", "statement.js"}));

    // The links reach the configuration file.
    auto manualLinks = [&] {
        // A configuration file that is absent gives empty text, which does not parse, so the
        // result is an empty object and the poll below goes on.
        std::ifstream in(root_ / "site" / ConfigFileSync::visibleConfigFileName);
        std::stringstream text;
        text << in.rdbuf();
        const json config = json::parse(text.str(), nullptr, false);
        return config.is_object() ? config.value("manualImportLinks", json::object()) : json::object();
    };
    // Looks for the file's name anywhere in the links, so the check does not depend on how an
    // entry is laid out.
    EXPECT_TRUE(testing::runLoopUntil([&] { return manualLinks().dump().find("lib.js") != std::string::npos; }, 60s))
        << manualLinks().dump();

    // A loop is refused with the alert, and nothing is linked.
    testing::RecordingAlertPresenter alerts;
    selection_ = {util};
    // app.js already prepends util.js, so appending app.js to util.js would close the circle app,
    // util, app.
    EXPECT_FALSE(pane->dropLinks(1, ScriptLinkDragSource::filesList, {path(app)}, 0, -1));
    ASSERT_EQ(alerts.requests().size(), 1u);
    EXPECT_EQ(alerts.requests().front().messageText, "Cannot Create Import Link");
    EXPECT_TRUE(util->imports().empty());

    // Delete removes the appended rows made by hand, never a statement's.
    selection_ = {app};
    // Row 0 of the appends is the statement's link. The call must leave it alone without failing,
    // so all three links are still there.
    pane->removeLinks(1, {0});
    EXPECT_EQ(app->imports().size(), 3u);
    // Both prepends go in a single call. The rows are meant as they stood before it: removing row
    // 0 first must not make row 1 point at something else.
    pane->removeLinks(0, {0, 1});
    ASSERT_EQ(app->imports().size(), 1u);
    EXPECT_EQ(app->imports()[0], statement);
}

// One prepend comes from a statement and two are made by hand, so each way of handling a row can
// be tried on both sorts. The removals build on one another: the menu takes util.js, then the drag
// takes lib.js, and the statement's link is left.
TEST_F(FileOptionPaneTest, LinkRowsGoByTheirMenuOrADragOutAndTheirBoxSetsTheSyntaxCheck) {
    auto* app = static_cast<LPFile*>(addFile("LPFileJS", "/js/app.js"));
    auto* lib = static_cast<LPFile*>(addFile("LPFileJS", "/js/lib.js"));
    auto* util = static_cast<LPFile*>(addFile("LPFileJS", "/js/util.js"));
    auto* quiet = static_cast<LPFile*>(addFile("LPFileJS", "/js/quiet.js"));
    for (LPFile* f : {app, lib, util, quiet}) {
        f->setFileType(LPFileTypeJavaScript);
        f->setValid(true);
    }
    // A prepend read from a statement with the quiet keyword.
    auto* statement = main().insert<LPImportLink>();
    statement->setType(std::int64_t{0});
    statement->setCreatedInApp(false);
    statement->setHasQuietKeyword(true);
    // The quiet keyword and a syntax check that is off go together here; the click on this row's
    // box below must not part them.
    statement->setFollowForSyntaxChecking(false);
    statement->setBaseFile(app);
    statement->setLinkedFile(quiet);
    main().processPendingChanges();
    selection_ = {app};
    auto* pane = dynamic_cast<ScriptFileOptionPane*>(host_->pane("iJavascript"));
    ASSERT_TRUE(pane);
    auto path = [](LPFile* f) { return QString::fromStdString(*f->inputFullPath()); };
    // The statement's link already holds row 0, so these drops aim at rows 1 and 2.
    ASSERT_TRUE(pane->dropLinks(0, ScriptLinkDragSource::filesList, {path(lib)}, 1, -1));
    ASSERT_TRUE(pane->dropLinks(0, ScriptLinkDragSource::filesList, {path(util)}, 2, -1));
    pane->setIndexOfActivePane(1);
    // The tables are fetched after the second page has been asked for its views, so that they hold
    // the rows of the selected file.
    pane->mainContentViews();
    auto* prepends = qobject_cast<ScriptLinkListView*>(pane->outlet("prependsTableView"));
    auto* appends = qobject_cast<ScriptLinkListView*>(pane->outlet("appendsTableView"));
    ASSERT_TRUE(prepends && appends);
    ASSERT_EQ(prepends->count(), 3);  // quiet (in file), lib, util
    auto linked = [&] {
        std::vector<std::string> names;
        for (LPImportLink* link : app->imports()) names.push_back(*link->linkedFile()->inputFilename());
        return names;
    };

    // Each row is an imports row holding its cell; the statement's row
    // wears the "In File" pill, the rows made by hand do not.
    for (int row = 0; row < 3; ++row) {
        ASSERT_TRUE(prepends->rowViewAt(row) && prepends->cellAt(row)) << row;
        EXPECT_EQ(prepends->cellAt(row)->drawInFileLabel(), row == 0) << row;
        EXPECT_EQ(prepends->cellAt(row)->textField()->text(), prepends->item(row)->text());
    }
    ShieldCheckboxButton* quietBox = prepends->cellAt(0)->checkSyntaxCheckbox();
    ShieldCheckboxButton* libBox = prepends->cellAt(1)->checkSyntaxCheckbox();
    // The boxes start from the links: off for the one set so above, on for a link made by a drop.
    EXPECT_EQ(quietBox->state(), ShieldCheckboxButton::offState);
    EXPECT_EQ(libBox->state(), ShieldCheckboxButton::onState);

    // The box of a quiet statement's row refuses with the alert and goes back.
    {
        testing::RecordingAlertPresenter alerts;
        // A click flips the box before the refusal is known, so the test checks two things
        // afterwards: the link was not changed, and the box shows off again.
        quietBox->click();
        ASSERT_EQ(alerts.requests().size(), 1u);
        EXPECT_EQ(alerts.requests().front().messageText, "Cannot Enable Linting");
        EXPECT_NE(alerts.requests().front().informativeText.find("\"quiet.js\""), std::string::npos);
        EXPECT_EQ(statement->followForSyntaxChecking(), false);
        EXPECT_EQ(quietBox->state(), ShieldCheckboxButton::offState);
    }
    // Another row's box sets its link's syntax check.
    LPImportLink* libLink = app->imports()[1];
    // Makes sure that index 1 is the link of the row whose box is clicked next; otherwise the
    // check after it could look at the wrong link.
    ASSERT_EQ(*libLink->linkedFile()->inputFilename(), "lib.js");
    libBox->click();
    EXPECT_EQ(libLink->followForSyntaxChecking(), false);

    // Only the rows made by hand carry their file out of the table.
    auto carried = [&](int row) {
        // Qt hands the mime data over to the caller, hence the owning pointer. It may also be null
        // when a row has nothing to carry, which is read as no URLs.
        std::unique_ptr<QMimeData> data(prepends->model()->mimeData({prepends->model()->index(row, 0)}));
        return data ? data->urls() : QList<QUrl>();
    };
    EXPECT_TRUE(carried(0).isEmpty());
    EXPECT_EQ(carried(1), QList<QUrl>{QUrl::fromLocalFile(path(lib))});

    // No menu for a statement's row; the menu of a row made by hand removes it.
    EXPECT_EQ(prepends->contextMenuForRow(0), nullptr);
    // Row 7 is past the three rows; asking for its menu must give none instead of touching a
    // missing item.
    EXPECT_EQ(prepends->contextMenuForRow(7), nullptr);
    std::unique_ptr<QMenu> menu = prepends->contextMenuForRow(2);
    ASSERT_TRUE(menu);
    // Asking for the menu also selects its row, so the user can see which link the command will
    // take.
    EXPECT_EQ(prepends->selectedItems().size(), 1);
    ASSERT_EQ(menu->actions().size(), 1);
    menu->actions().front()->trigger();
    EXPECT_EQ(linked(), (std::vector<std::string>{"quiet.js", "lib.js"}));

    // A drag ending on the other list leaves the link to the drop; one ending
    // anywhere else removes it; a statement's row is never removed.
    prepends->dragEnded(appends->viewport(), 1);
    // The second argument is the dragged row, here lib.js. The drop on the other list does the
    // moving, so removing the link here as well would lose it.
    EXPECT_EQ(linked(), (std::vector<std::string>{"quiet.js", "lib.js"}));
    prepends->dragEnded(nullptr, 0);
    // A null target means the drag ended on none of the application's widgets. Row 0 is the
    // statement's, so nothing goes; row 1 in the next call does.
    EXPECT_EQ(linked(), (std::vector<std::string>{"quiet.js", "lib.js"}));
    prepends->dragEnded(nullptr, 1);
    EXPECT_EQ(linked(), (std::vector<std::string>{"quiet.js"}));
}

// Sizes in bytes come from attributes set here, while the pixel size has to be read from a real
// picture, so this test writes two files to disk. The panes for a single format are tried first,
// then the pane for mixed kinds, then the help buttons.
TEST_F(FileOptionPaneTest, ImagePanesShowTheSizeOfEveryKindIncludingWebp) {
    const std::filesystem::path png = root_ / "site/photo.png";
    const std::filesystem::path webp = root_ / "site/photo.webp";
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(QString::fromStdString(png.string())));
    ProcessOptions encode;
    // The WebP copy is made by the encoder in the source tree, so both formats show the same 40 by
    // 20 picture and can share the expected text.
    encode.executable = (std::filesystem::path(PELORIN_SOURCE_DIR) / "engines/imageoptimizers/cwebp").string();
    encode.arguments = {"-quiet", png.string(), "-o", webp.string()};
    ASSERT_TRUE(Process::runSync(encode).succeeded());

    struct Case {
        const char* pane;
        const char* entity;
        std::filesystem::path file;
    } cases[] = {{"iPNG", "LPFilePNG", png}, {"iWebP", "LPFileWEBP", webp}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pane);
        // The model path is built from the name of the file on disk, so the item's full path leads
        // to the picture just written.
        LPFilesystemItem* image = addFile(c.entity, "/" + c.file.filename().string());
        image->setValueForKey("initialSize", Value(10000));
        image->setValueForKey("currentSize", Value(3000));
        selection_ = {image};
        FileInspectorChildPane* pane = present(c.pane);
        auto* dimensions = qobject_cast<QLabel*>(pane->outlet("dimensionsLabel"));
        auto* reduction = qobject_cast<QLabel*>(pane->outlet("reductionLabel"));
        ASSERT_TRUE(dimensions && reduction);
        EXPECT_EQ(dimensions->text(), QString::fromUtf8("40 \u00d7 20"));
        // From 10000 to 3000 bytes 7000 are saved, and 7000 of 10000 is 70 percent.
        EXPECT_EQ(reduction->text(), "70%");
        // The help on a growing size is offered only beside one.
        EXPECT_TRUE(pane->outlet("reductionHelpButton")->isHidden());
        // The same item twice is enough here: the label counts the entries of the selection, not
        // distinct files.
        selection_ = {image, image};
        present(c.pane);
        EXPECT_EQ(dimensions->text(), "2 Images");
    }

    // Images of several kinds: the count, "[Multiple]", the size of the change either way.
    LPFilesystemItem* grown = addFile("LPFileJPG", "/missing.jpg");
    grown->setValueForKey("initialSize", Value(100000));
    // 17000 bytes more on 100000 is a growth of 17 percent, which is shown without a sign.
    grown->setValueForKey("currentSize", Value(117000));
    LPFilesystemItem* first = addFile("LPFilePNG", "/" + png.filename().string());
    // A file whose sizes are both 0 must not cause a division by zero or water down the result:
    // the pair still gives 17, where the mean of 0 and 17 would be 8.5.
    first->setValueForKey("initialSize", Value(0));
    first->setValueForKey("currentSize", Value(0));
    selection_ = {first, grown};
    FileInspectorChildPane* mixed = present("iImage");
    EXPECT_EQ(qobject_cast<QLabel*>(mixed->outlet("countLabel"))->text(), "2");
    EXPECT_EQ(qobject_cast<QLabel*>(mixed->outlet("dimensionsLabel"))->text(), "[Multiple]");
    EXPECT_EQ(qobject_cast<QLabel*>(mixed->outlet("reductionLabel"))->text(), "17 %");
    EXPECT_FALSE(mixed->outlet("reductionHelpButton")->isHidden());
    selection_ = {grown};
    present("iImage");
    // The file was never written to disk, so there are no pixels to measure and the size reads as
    // zero.
    EXPECT_EQ(qobject_cast<QLabel*>(mixed->outlet("dimensionsLabel"))->text(), QString::fromUtf8("0 \u00d7 0"));

    // The help buttons answer with their alerts.
    testing::RecordingAlertPresenter alerts;
    FileInspectorChildPane* pane = host_->pane("iPNG");
    for (const char* button : {"reductionHelpButton", "optimizerTypeHelpButton"}) {
        auto* help = qobject_cast<QAbstractButton*>(pane->outlet(button));
        ASSERT_TRUE(help) << button;
        // click() also works on a hidden button as long as it is enabled, so the reduction's help
        // can be tried although it is not on show for a shrunken file.
        help->click();
    }
    EXPECT_EQ(alerts.messageTexts(), (std::vector<std::string>{"Optimization Info", "Which Optimizer Should I Use?"}));
}

// Four presets are added out of order, one without a name and one without an identifier. The two
// panes keep the choice under different attributes and use different outlets, so the same steps
// run once for each.
TEST_F(FileOptionPaneTest, TheProjectsOwnWebpPresetsAreOfferedAfterTheBuiltInOnes) {
    LPProjectSettings* settings = project_->settings();
    auto preset = [&](std::optional<std::string> id, std::optional<std::string> name, bool lossless) {
        auto* p = main().insert<LPWebpPreset>();
        if (id) p->setUuidString(*id);
        if (name) p->setName(*name);
        p->setLossless(lossless);
        settings->addWebpPresetsObject(p);
        return p;
    };
    // This one is kept in a variable because it is deleted at the end; the others are known by
    // their names in the pop-up.
    LPWebpPreset* zeta = preset("u-zeta", "Zeta", true);
    preset("u-alpha", "Alpha", false);
    preset("u-unnamed", std::nullopt, false);
    preset(std::nullopt, "No Identifier", false);  // never offered
    main().processPendingChanges();

    struct Case {
        const char* pane;
        const char* entity;
        const char* file;
        const char* key;
        const char* popUp;
        const char* title;
    } cases[] = {
        {"iPNG", "LPFilePNG", "/a.png", "webpOptimizationPresetUUID", "webpPresetPopUpButton", "webpRGBQualityTitle"},
        {"iWebP", "LPFileWEBP", "/b.webp", "optimizationPresetUUID", "optimizationPresetPopUpButton", "rgbQualityTitle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pane);
        LPFilesystemItem* image = addFile(c.entity, c.file);
        image->setValueForKey(c.key, Value("u-zeta"));
        selection_ = {image};
        FileInspectorChildPane* pane = present(c.pane);
        auto* combo = qobject_cast<QComboBox*>(pane->outlet(c.popUp));
        auto* title = qobject_cast<QLabel*>(pane->outlet(c.title));
        ASSERT_TRUE(combo && title);
        // Sorted by name after the built-in presets; a nameless one is called so.
        QStringList last;
        // Three of the four presets can be offered, so they are the last three items. The nameless
        // one stands between Alpha and Zeta, which shows that it is sorted under the title it is
        // given.
        for (int i = combo->count() - 3; i < combo->count(); ++i) last << combo->itemText(i);
        EXPECT_EQ(last, (QStringList{"Alpha", "Unknown Preset", "Zeta"}));
        EXPECT_EQ(combo->findText("No Identifier"), -1);
        // The attribute holds the identifier "u-zeta" and the pop-up has to show the name that
        // belongs to it.
        EXPECT_EQ(combo->currentText(), "Zeta");
        EXPECT_EQ(title->text(), "Compression:");  // the preset is lossless

        const int alpha = combo->findText("Alpha");
        combo->setCurrentIndex(alpha);
        emit combo->activated(alpha);
        // What is stored is the identifier, not the title, so a preset keeps its files when it is
        // renamed.
        EXPECT_EQ(image->valueForKey(c.key).toString(), "u-alpha");
        // Alpha is not lossless, so the slider's title must change with the choice itself, without
        // the pane being presented again.
        EXPECT_EQ(title->text(), "RGB Quality:");
    }

    // A preset removed in the settings is gone at the next presentation.
    settings->removeWebpPresetsObject(zeta);
    main().deleteObject(zeta);
    main().processPendingChanges();
    // A fresh file is selected because it refers to no preset, so nothing but the list of presets
    // could bring Zeta back. The pane was used before, which means its items have to be made anew.
    selection_ = {addFile("LPFilePNG", "/c.png")};
    FileInspectorChildPane* pane = present("iPNG");
    EXPECT_EQ(qobject_cast<QComboBox*>(pane->outlet("webpPresetPopUpButton"))->findText("Zeta"), -1);
}

// The cases run on the same pane one after another, so the last step also shows that the note
// replaces controls that were on show before.
TEST_F(FileOptionPaneTest, ANoteTakesTheCompilerOptionsPlaceWhileTheProjectsTsconfigDecides) {
    selection_ = {addFile("LPFileTS", "/a.ts"), addFile("LPFileTS", "/b.ts"), addFile("LPFileTS", "/c.ts")};
    struct Case {
        // No value stands for a project that never set the attribute. It is passed on as a null
        // value and must act like 0.
        std::optional<std::int64_t> handling;
        const char* firstSection;
    } cases[] = {{std::nullopt, "fileOptionsSectionView"},
                 {0, "fileOptionsSectionView"},
                 {1, "configFilePlaceholderSectionView"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handling.value_or(-1));
        project_->settings()->setValueForKey("tsConfigFileHandlingType",
                                             c.handling ? Value(*c.handling) : Value());
        auto* pane = dynamic_cast<SectionedInspectorDataSource*>(host_->pane("iTypescript"));
        ASSERT_TRUE(pane);
        const std::vector<InspectorPaneSectionView*> sections = pane->mainContentViews();
        // Three sections in each case: the note takes the place of the first one and is not added
        // to the others, so the bundling section keeps its place.
        ASSERT_EQ(sections.size(), 3u);
        EXPECT_EQ(sections[0]->objectName(), c.firstSection);
        // The badge counts the three selected files, on the note just as on the options.
        EXPECT_EQ(sections[0]->badgeString(), std::optional<QString>("3"));
        EXPECT_EQ(sections[0]->title(), std::optional<QString>("TypeScript"));
        EXPECT_EQ(sections[1]->objectName(), "bundleAndMinifySectionView");
    }
}

TEST_F(FileOptionPaneTest, ADoubleClickedLinkedFileIsRevealedOrOpenedAsThePreferenceSays) {
    auto* page = static_cast<LPFile*>(addFile("LPFileSCSS", "/css/page.scss"));
    auto* part = static_cast<LPFile*>(addFile("LPFileSCSS", "/css/_part.scss"));
    part->setValid(true);
    auto* link = main().insert<LPImportLink>();
    link->setType(std::int64_t{2});
    link->setBaseFile(page);
    link->setLinkedFile(part);
    main().processPendingChanges();
    auto desktop = std::make_shared<RecordingDesktopServices>();
    auto previous = DesktopServices::install(desktop);
    selection_ = {page};
    auto* pane = dynamic_cast<PagedFileOptionPane*>(host_->pane("iSass"));
    ASSERT_TRUE(pane);
    pane->setIndexOfActivePane(1);
    pane->mainContentViews();
    auto* imports = qobject_cast<QListWidget*>(pane->outlet("importsTableView"));
    ASSERT_TRUE(imports);
    ASSERT_EQ(imports->count(), 1);
    EXPECT_EQ(imports->item(0)->text(), "_part.scss");

    // Action 0 reveals the file and 1 opens it as a URL. 5 is neither, and for such a value a
    // double click must do nothing.
    struct Case {
        std::int64_t action;
        std::vector<DesktopCall> calls;
    } cases[] = {{0, {{"revealFiles", {*part->inputFullPath()}}}},
                 {1, {{"openURL", {"file://" + *part->inputFullPath()}}}},
                 {5, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        // The table is not built again between the cases, so the preference has to be read at the
        // double click and not when the rows are made.
        defaults_.set("doubleClickActionType", Value(c.action));
        // Emptied before each case; otherwise the calls of the case before would still be in the
        // list.
        desktop->clear();
        emit imports->itemDoubleClicked(imports->item(0));
        EXPECT_EQ(desktop->calls(), c.calls);
    }
    DesktopServices::install(previous);
}

// A CoffeeScript file links CoffeeScript and JavaScript files, a literate
// one only literate ones; its pane has no imports table, lists its links
// from statements nowhere, and has one footer button.
TEST_F(FileOptionPaneTest, TheCoffeeScriptPaneTakesItsOwnKindsAndShowsItsOwnSections) {
    auto script = [&](const std::string& entity, const std::string& path, std::int64_t type) {
        auto* f = static_cast<LPFile*>(addFile(entity, path));
        f->setFileType(fileTypeFromBits(type));
        f->setValid(true);
        return f;
    };
    LPFile* a = script("LPFileCOFFEE", "/a.coffee", 0x20);
    LPFile* b = script("LPFileCOFFEE", "/b.coffee", 0x20);
    LPFile* lit = script("LPFileLITCOFFEE", "/c.litcoffee", 0x40000);
    LPFile* lib = script("LPFileJS", "/js/lib.js", 0x40);
    LPFile* importer = script("LPFileCOFFEE", "/importer.coffee", 0x20);
    auto link = [&](LPFile* base, LPFile* linked, std::int64_t type, bool byHand) {
        auto* l = main().insert<LPImportLink>();
        l->setType(type);
        l->setCreatedInApp(byHand);
        l->setBaseFile(base);
        l->setLinkedFile(linked);
        main().processPendingChanges();
    };
    link(a, lib, 2, false);       // an import statement: shown nowhere
    link(importer, a, 0, false);  // a statement of the importing file
    auto path = [](LPFile* f) { return QString::fromStdString(*f->inputFullPath()); };

    auto* pane = dynamic_cast<PagedFileOptionPane*>(host_->pane("iCoffeescript"));
    ASSERT_TRUE(pane);
    // A pane with two footer buttons would answer to this interface. The failed cast shows that
    // this one does not, which fits the single-button footer checked below.
    EXPECT_EQ(dynamic_cast<FileInspectorDualButtonFooterListener*>(host_->pane("iCoffeescript")), nullptr);
    selection_ = {a};
    pane->setIndexOfActivePane(0);
    pane->mainContentViews();
    EXPECT_EQ(pane->footerView(), static_cast<QWidget*>(host_->singleButtonFooterView()));

    // The second case is refused because of the existing link and the last two because of the
    // file's kind. The drop of lib.js on b.coffee after the loop proves it: the same file is taken
    // where no link exists.
    struct Drop {
        LPFile* selected;
        LPFile* dropped;
        bool taken;
    } drops[] = {{a, b, true}, {a, lib, false /* linked by a statement already */}, {lit, lib, false}, {lit, a, false}};
    for (const Drop& d : drops) {
        SCOPED_TRACE(*d.selected->inputFilename() + " takes " + *d.dropped->inputFilename());
        selection_ = {d.selected};
        EXPECT_EQ(pane->canDropLinks(ScriptLinkDragSource::filesList, {path(d.dropped)}), d.taken);
    }
    selection_ = {b};
    EXPECT_TRUE(pane->canDropLinks(ScriptLinkDragSource::filesList, {path(lib)}));

    struct Page {
        LPFile* file;
        const char* instructions;
    } pages[] = {{a, "Drag a Coffee or JS File Here"}, {lit, "Drag a LitCoffee File Here"}};
    for (const Page& p : pages) {
        // The selected file decides the wording: the same pane must change its instructions when a
        // literate file follows a plain one.
        SCOPED_TRACE(*p.file->inputFilename());
        selection_ = {p.file};
        pane->setIndexOfActivePane(1);
        std::vector<std::string> names;
        for (InspectorPaneSectionView* section : pane->mainContentViews())
            names.push_back(section->objectName().toStdString());
        EXPECT_EQ(names, (std::vector<std::string>{"prependsSectionView", "appendsSectionView", "importedBySectionView"}));
        EXPECT_EQ(pane->footerView(), static_cast<QWidget*>(nullptr));
        for (const char* name : {"prependsInstructionsTextField", "appendsInstructionsTextField"})
            EXPECT_EQ(qobject_cast<QLabel*>(pane->outlet(name))->text(), p.instructions) << name;
        // Looking up an outlet the pane does not have gives null, and that is how the absence of
        // the imports table is told.
        EXPECT_EQ(pane->outlet("importsTableView"), nullptr);
    }
    selection_ = {a};
    pane->mainContentViews();
    auto* prepends = qobject_cast<ScriptLinkListView*>(pane->outlet("prependsTableView"));
    auto* importedBy = qobject_cast<LinkedFilesListView*>(pane->outlet("importedByTableView"));
    ASSERT_TRUE(prepends && importedBy);
    // The link to lib.js comes from an import statement, type 2, so it must not turn up among the
    // prepends either.
    EXPECT_EQ(prepends->count(), 0);
    ASSERT_EQ(importedBy->count(), 1);
    // The row stands for the link in importer.coffee, which was not made by hand, so it wears the
    // pill on this side too.
    EXPECT_TRUE(importedBy->cellAt(0)->drawInFileLabel());
}

// The option section counts the selection, except JSON's and Haml's, whose
// count shows only on the placeholder of files set to be ignored.
TEST_F(FileOptionPaneTest, TheOptionSectionCountsTheSelectionButJsonAndHamlCountOnlyOnThePlaceholder) {
    struct Case {
        const char* pane;
        const char* entity;
        bool counted;
    } cases[] = {{"iJSON", "LPFileJSON", false}, {"iHaml", "LPFileHAML", false}, {"iSlim", "LPFileSLIM", true}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pane);
        // The counter runs on across the cases, so no two files in the project share a path.
        LPFilesystemItem* a = addFile(c.entity, "/badge" + std::to_string(++n));
        LPFilesystemItem* b = addFile(c.entity, "/badge" + std::to_string(++n));
        selection_ = {a, b};
        auto* pane = dynamic_cast<SectionedInspectorDataSource*>(host_->pane(c.pane));
        ASSERT_TRUE(pane);
        std::vector<InspectorPaneSectionView*> sections = pane->mainContentViews();
        ASSERT_FALSE(sections.empty());
        EXPECT_EQ(sections.front()->objectName(), "fileOptionsSectionView");
        EXPECT_EQ(sections.front()->badgeString(), c.counted ? std::optional<QString>("2") : std::nullopt);
        for (LPFilesystemItem* f : {a, b}) f->setValueForKey("outputAction", Value(std::int64_t{1}));
        // The views have to be asked for again, since the list from before the change still names
        // the old sections.
        sections = pane->mainContentViews();
        ASSERT_FALSE(sections.empty());
        // The placeholder belongs to the host, so the pane must return that very view and not one
        // of its own.
        EXPECT_EQ(sections.front(), host_->processingOptionsPlaceholderView());
        EXPECT_EQ(sections.front()->badgeString(), std::optional<QString>("2"));
    }
}

// A stylesheet's imports: each row drawn by the imports views, carrying its
// file when dragged out; a file that is missing is neither.
TEST_F(FileOptionPaneTest, ImportsRowsAreDrawnByTheImportsViewsAndCarryTheirFileOut) {
    auto* page = static_cast<LPFile*>(addFile("LPFilePUG", "/views/page.pug"));
    auto* layout = static_cast<LPFile*>(addFile("LPFilePUG", "/views/layout.pug"));
    layout->setValid(true);
    for (const char* raw : {"layout", "gone"}) {
        auto* link = main().insert<LPImportLink>();
        link->setType(std::int64_t{2});
        link->setRawImportPathInBaseFile(std::string(raw));
        link->setBaseFile(page);
        // The link to "gone" is left without a file, and the text from the statement is then all
        // there is to show for it.
        if (std::string(raw) == "layout") link->setLinkedFile(layout);
    }
    main().processPendingChanges();
    selection_ = {page};
    auto* pane = dynamic_cast<PagedFileOptionPane*>(host_->pane("iPug"));
    ASSERT_TRUE(pane);
    pane->setIndexOfActivePane(1);
    const std::vector<InspectorPaneSectionView*> sections = pane->mainContentViews();
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[0]->title(), std::optional<QString>("Imports/Extends:"));
    EXPECT_EQ(sections[1]->title(), std::optional<QString>("Imported/Extended By:"));

    auto* imports = qobject_cast<LinkedFilesListView*>(pane->outlet("importsTableView"));
    ASSERT_TRUE(imports);
    ASSERT_EQ(imports->count(), 2);
    // A found file is shown by its own name, "layout.pug", though the statement says just
    // "layout".
    EXPECT_EQ(imports->cellAt(0)->textField()->text(), "layout.pug");
    EXPECT_EQ(imports->cellAt(1)->textField()->text(), "Missing File: gone");
    for (int row = 0; row < 2; ++row) {
        // Both links come from statements, but this table draws neither the pill nor the syntax
        // check box; those are parts of the script panes' rows.
        EXPECT_FALSE(imports->cellAt(row)->drawInFileLabel());
        EXPECT_TRUE(imports->cellAt(row)->checkSyntaxCheckbox()->isHidden());
    }
    auto carried = [&](int row) {
        std::unique_ptr<QMimeData> data(imports->model()->mimeData({imports->model()->index(row, 0)}));
        return data ? data->urls() : QList<QUrl>();
    };
    EXPECT_EQ(carried(0), QList<QUrl>{QUrl::fromLocalFile(QString::fromStdString(*layout->inputFullPath()))});
    // There is no file behind this row, so a drag has nothing to carry.
    EXPECT_TRUE(carried(1).isEmpty());

    // Nothing imports it: the rounded placeholder stands in the empty table.
    auto* empty = qobject_cast<NoImportsView*>(pane->outlet("importedByEmptyPlaceholderView"));
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->isHidden());
    // Each table has a placeholder of its own: the imports have two rows and hide theirs while the
    // other one shows.
    EXPECT_TRUE(pane->outlet("importsEmptyPlaceholderView")->isHidden());
}

}  // namespace
}  // namespace pelorin
