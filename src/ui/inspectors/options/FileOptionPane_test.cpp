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

#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <sstream>

#include "BuildPaths.h"
#include "model/ConfigFileKeyTables.h"
#include "platform/Process.h"
#include "model/ConfigFileSync.h"
#include "model/ControllerTestFixture.h"
#include "platform/UserDefaults.h"
#include "platform/testing/LoopTesting.h"
#include "platform/RecordingDesktopServices.h"
#include "platform/testing/RecordingAlertPresenter.h"
#include "ui/inspectors/FileInspectorViewController.h"
#include "ui/inspectors/LPInspectorPaneSectionView.h"
#include "ui/inspectors/options/FileOptionPane.h"
#include "ui/inspectors/options/ScriptLinkListView.h"
#include "ui/kit/OptionControls.h"

namespace pelorin {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

class FileOptionPaneTest : public testing::ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        auto o = options();
        o.settingsFileRewriteDelay = 200ms;
        LPModelController& model = start(std::move(o));
        project_ = addProject("site");
        FileInspectorViewController::Services services;
        services.modelController = &model;
        services.defaults = &defaults_;
        services.filesListIsActive = [] { return true; };
        services.selectedProjectOrFramework = [this] { return project_; };
        services.selectedItems = [this] { return selection_; };
        host_ = std::make_unique<FileInspectorViewController>(std::move(services));
        registerFileOptionPanes(host_->paneFactory());
    }
    void TearDown() override {
        host_.reset();
        ControllerTest::TearDown();
    }

    LPFilesystemItem* addFile(const std::string& entity, const std::string& path) {
        auto* item = static_cast<LPFilesystemItem*>(main().insertNewObject(entity));
        item->setInputAbbreviatedPath(path);
        item->setInputFullPath((root_ / "site").string() + path);
        item->setInputFilename(path.substr(path.rfind('/') + 1));
        item->setParentProject(project_);
        main().processPendingChanges();
        return item;
    }

    // The file's entry in the configuration file on disk, or null.
    json writtenEntry(const std::string& path) const {
        std::ifstream in(root_ / "site" / ConfigFileSync::visibleConfigFileName);
        if (!in) return nullptr;
        std::stringstream text;
        text << in.rdbuf();
        const json config = json::parse(text.str(), nullptr, false);
        if (config.is_discarded() || !config.contains("files") || !config["files"].contains(path)) return nullptr;
        return config["files"][path];
    }

    FileInspectorChildController* present(const std::string& pane) {
        FileInspectorChildController* p = host_->pane(pane);
        if (auto* content = dynamic_cast<SectionedInspectorDataSource*>(p)) content->mainContentViews();
        return p;
    }

    UserDefaults defaults_;
    LPProject* project_ = nullptr;
    std::vector<LPFilesystemItem*> selection_;
    std::unique_ptr<FileInspectorViewController> host_;
};

// Two values the control can show: the first two items of a pop-up, on and
// off for a check box, two qualities for a slider.
std::pair<Value, Value> twoValues(const OptionDescriptor& option) {
    switch (option.kind) {
    case OptionControlKind::popUp: {
        auto value = [](const OptionItem& item) { return item.identifier ? Value(*item.identifier) : Value(item.tag); };
        return {value(option.items[0]), value(option.items[1])};
    }
    case OptionControlKind::checkBox: return {Value(false), Value(true)};
    default: return {Value(30), Value(60)};
    }
}

std::string configKey(const std::string& entity, const std::string& attribute) {
    if (const FileKindSpec* kind = fileKindSpec(entity)) {
        for (const FileOptionSpec& option : kind->options)
            if (attribute == option.attribute) return option.shortKey;
    }
    return {};
}

json asJson(const Value& v) {
    if (auto s = v.toString()) return *s;
    if (v.isBool()) return *v.boolPtr();
    return *v.toInteger();
}

TEST_F(FileOptionPaneTest, EveryControlShowsOneValueTheMixedStateAndWritesThroughToTheConfigurationFile) {
    int fileNumber = 0;
    for (const FileOptionPaneSpec& spec : fileOptionPaneSpecs()) {
        for (const FileOptionSection& section : spec.sections) {
            for (const OptionDescriptor& option : section.options) {
                SCOPED_TRACE(spec.interfaceName + " " + option.outlet);
                const std::string entity = spec.entities.front();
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
                FileInspectorChildController* pane = present(spec.interfaceName);
                ASSERT_TRUE(pane);
                QWidget* control = pane->outlet(QString::fromStdString(option.outlet));
                ASSERT_TRUE(control);
                auto* combo = qobject_cast<QComboBox*>(control);
                auto* box = qobject_cast<QCheckBox*>(control);
                auto* slider = qobject_cast<QAbstractSlider*>(control);
                if (combo) {
                    ASSERT_GE(combo->currentIndex(), 0);
                    EXPECT_EQ(combo->currentData().toString().toStdString(),
                              first.isString() ? *first.toString() : std::to_string(*first.toInteger()));
                } else if (box) {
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
                    EXPECT_EQ(combo->currentIndex(), -1);
                }
                if (box) {
                    EXPECT_EQ(box->checkState(), Qt::PartiallyChecked);
                }
                if (slider && !option.valueLabelOutlet.empty()) {
                    auto* label = pane->outlet(QString::fromStdString(option.valueLabelOutlet));
                    ASSERT_TRUE(label);
                    EXPECT_EQ(static_cast<QLabel*>(label)->text(), "[Multiple Values]");
                }

                // The user's choice reaches both files and the configuration file.
                if (combo) {
                    const int row = combo->findData(first.isString() ? QVariant(QString::fromStdString(*first.toString()))
                                                                     : QVariant::fromValue<qlonglong>(*first.toInteger()));
                    ASSERT_GE(row, 0);
                    combo->setCurrentIndex(row);
                    emit combo->activated(row);
                } else if (box) {
                    box->click();  // from mixed to on
                } else {
                    slider->setValue(45);
                }
                const Value expected = combo ? first : box ? Value(true) : Value(45);
                EXPECT_EQ(asJson(a->valueForKey(option.key)), asJson(expected));
                EXPECT_EQ(asJson(b->valueForKey(option.key)), asJson(expected));
                const std::string key = configKey(entity, option.key);
                ASSERT_FALSE(key.empty()) << "no configuration key for " << option.key;
                EXPECT_TRUE(testing::runLoopUntil(
                    [&] {
                        const json ea = writtenEntry(pathA), eb = writtenEntry(pathB);
                        return ea.is_object() && eb.is_object() && ea.value(key, json()) == asJson(expected) &&
                               eb.value(key, json()) == asJson(expected);
                    },
                    60s))
                    << key << " " << writtenEntry(pathA).dump() << " " << writtenEntry(pathB).dump();
            }
        }
    }
}

TEST_F(FileOptionPaneTest, SvgPluginBoxesWriteOnlyTheirBitOfFilesThatHoldAMask) {
    LPFilesystemItem* a = addFile("LPFileSVG", "/a.svg");
    LPFilesystemItem* b = addFile("LPFileSVG", "/b.svg");
    LPFilesystemItem* none = addFile("LPFileSVG", "/c.svg");
    const std::int64_t bit34 = std::int64_t{1} << 34, bit35 = std::int64_t{1} << 35;
    a->setValueForKey("pluginMask", Value(bit35 | 1));
    b->setValueForKey("pluginMask", Value(bit34 | 1));
    selection_ = {a, b, none};
    FileInspectorChildController* pane = present("iSVG");
    auto* dimensions = qobject_cast<QCheckBox*>(pane->outlet("removeDimensionsCheckbox"));
    auto* cleanup = qobject_cast<QCheckBox*>(pane->outlet("cleanupAttrsCheckbox"));
    ASSERT_TRUE(dimensions && cleanup);
    EXPECT_EQ(dimensions->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(cleanup->checkState(), Qt::PartiallyChecked);  // the file without a mask counts as all off
    dimensions->click();
    EXPECT_EQ(a->valueForKey("pluginMask").toInteger(), bit35 | bit34 | 1);
    EXPECT_EQ(b->valueForKey("pluginMask").toInteger(), bit34 | 1);
    EXPECT_TRUE(none->valueForKey("pluginMask").isNull());
}

TEST_F(FileOptionPaneTest, PrependedFilesDroppedOnTheScriptPaneAreSavedAndRemovedByHandOnly) {
    auto* app = static_cast<LPFile*>(addFile("LPFileJS", "/js/app.js"));
    auto* lib = static_cast<LPFile*>(addFile("LPFileJS", "/js/lib.js"));
    auto* util = static_cast<LPFile*>(addFile("LPFileJS", "/js/util.js"));
    auto* fromStatement = static_cast<LPFile*>(addFile("LPFileJS", "/js/statement.js"));
    for (LPFile* f : {app, lib, util, fromStatement}) {
        f->setFileType(std::int64_t{0x40});
        f->setValid(true);
    }
    // A link read from a statement in the file.
    auto* statement = main().insert<LPImportLink>();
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
    EXPECT_EQ(order, (std::vector<std::string>{"util.js", "lib.js", "statement.js"}));

    // The links reach the configuration file.
    auto manualLinks = [&] {
        std::ifstream in(root_ / "site" / ConfigFileSync::visibleConfigFileName);
        std::stringstream text;
        text << in.rdbuf();
        const json config = json::parse(text.str(), nullptr, false);
        return config.is_object() ? config.value("manualImportLinks", json::object()) : json::object();
    };
    EXPECT_TRUE(testing::runLoopUntil([&] { return manualLinks().dump().find("lib.js") != std::string::npos; }, 60s))
        << manualLinks().dump();

    // A loop is refused with the alert, and nothing is linked.
    testing::RecordingAlertPresenter alerts;
    selection_ = {util};
    EXPECT_FALSE(pane->dropLinks(1, ScriptLinkDragSource::filesList, {path(app)}, 0, -1));
    ASSERT_EQ(alerts.requests().size(), 1u);
    EXPECT_EQ(alerts.requests().front().messageText, "Cannot Create Import Link");
    EXPECT_TRUE(util->imports().empty());

    // Delete removes the appended rows made by hand, never a statement's.
    selection_ = {app};
    pane->removeLinks(1, {0});
    EXPECT_EQ(app->imports().size(), 3u);
    pane->removeLinks(0, {0, 1});
    ASSERT_EQ(app->imports().size(), 1u);
    EXPECT_EQ(app->imports()[0], statement);
}

TEST_F(FileOptionPaneTest, LinkRowsGoByTheirMenuOrADragOutAndTheirBoxSetsTheSyntaxCheck) {
    auto* app = static_cast<LPFile*>(addFile("LPFileJS", "/js/app.js"));
    auto* lib = static_cast<LPFile*>(addFile("LPFileJS", "/js/lib.js"));
    auto* util = static_cast<LPFile*>(addFile("LPFileJS", "/js/util.js"));
    auto* quiet = static_cast<LPFile*>(addFile("LPFileJS", "/js/quiet.js"));
    for (LPFile* f : {app, lib, util, quiet}) {
        f->setFileType(std::int64_t{0x40});
        f->setValid(true);
    }
    // A prepend read from a statement with the quiet keyword.
    auto* statement = main().insert<LPImportLink>();
    statement->setType(std::int64_t{0});
    statement->setCreatedInApp(false);
    statement->setHasQuietKeyword(true);
    statement->setFollowForSyntaxChecking(false);
    statement->setBaseFile(app);
    statement->setLinkedFile(quiet);
    main().processPendingChanges();
    selection_ = {app};
    auto* pane = dynamic_cast<ScriptFileOptionPane*>(host_->pane("iJavascript"));
    ASSERT_TRUE(pane);
    auto path = [](LPFile* f) { return QString::fromStdString(*f->inputFullPath()); };
    ASSERT_TRUE(pane->dropLinks(0, ScriptLinkDragSource::filesList, {path(lib)}, 1, -1));
    ASSERT_TRUE(pane->dropLinks(0, ScriptLinkDragSource::filesList, {path(util)}, 2, -1));
    pane->setIndexOfActivePane(1);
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

    // The box of a quiet statement's row refuses with the alert and goes back.
    {
        testing::RecordingAlertPresenter alerts;
        prepends->item(0)->setCheckState(Qt::Checked);
        ASSERT_EQ(alerts.requests().size(), 1u);
        EXPECT_EQ(alerts.requests().front().messageText, "Cannot Enable Linting");
        EXPECT_NE(alerts.requests().front().informativeText.find("\"quiet.js\""), std::string::npos);
        EXPECT_EQ(statement->followForSyntaxChecking(), false);
        EXPECT_EQ(prepends->item(0)->checkState(), Qt::Unchecked);
    }
    // Another row's box sets its link's syntax check.
    LPImportLink* libLink = app->imports()[1];
    ASSERT_EQ(*libLink->linkedFile()->inputFilename(), "lib.js");
    prepends->item(1)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(libLink->followForSyntaxChecking(), false);

    // No menu for a statement's row; the menu of a row made by hand removes it.
    EXPECT_EQ(prepends->contextMenuForRow(0), nullptr);
    EXPECT_EQ(prepends->contextMenuForRow(7), nullptr);
    std::unique_ptr<QMenu> menu = prepends->contextMenuForRow(2);
    ASSERT_TRUE(menu);
    EXPECT_EQ(prepends->selectedItems().size(), 1);
    ASSERT_EQ(menu->actions().size(), 1);
    menu->actions().front()->trigger();
    EXPECT_EQ(linked(), (std::vector<std::string>{"quiet.js", "lib.js"}));

    // A drag ending on the other list leaves the link to the drop; one ending
    // anywhere else removes it; a statement's row is never removed.
    prepends->dragEnded(appends->viewport(), 1);
    EXPECT_EQ(linked(), (std::vector<std::string>{"quiet.js", "lib.js"}));
    prepends->dragEnded(nullptr, 0);
    EXPECT_EQ(linked(), (std::vector<std::string>{"quiet.js", "lib.js"}));
    prepends->dragEnded(nullptr, 1);
    EXPECT_EQ(linked(), (std::vector<std::string>{"quiet.js"}));
}

TEST_F(FileOptionPaneTest, ImagePanesShowTheSizeOfEveryKindIncludingWebp) {
    const std::filesystem::path png = root_ / "site/photo.png";
    const std::filesystem::path webp = root_ / "site/photo.webp";
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(QString::fromStdString(png.string())));
    ProcessOptions encode;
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
        LPFilesystemItem* image = addFile(c.entity, "/" + c.file.filename().string());
        image->setValueForKey("initialSize", Value(10000));
        image->setValueForKey("currentSize", Value(3000));
        selection_ = {image};
        FileInspectorChildController* pane = present(c.pane);
        auto* dimensions = qobject_cast<QLabel*>(pane->outlet("dimensionsLabel"));
        auto* reduction = qobject_cast<QLabel*>(pane->outlet("reductionLabel"));
        ASSERT_TRUE(dimensions && reduction);
        EXPECT_EQ(dimensions->text(), QString::fromUtf8("40 \u00d7 20"));
        EXPECT_EQ(reduction->text(), "70%");
        selection_ = {image, image};
        present(c.pane);
        EXPECT_EQ(dimensions->text(), "2 Images");
    }

    // Images of several kinds: the count, "[Multiple]", the size of the change either way.
    LPFilesystemItem* grown = addFile("LPFileJPG", "/missing.jpg");
    grown->setValueForKey("initialSize", Value(100000));
    grown->setValueForKey("currentSize", Value(117000));
    LPFilesystemItem* first = addFile("LPFilePNG", "/" + png.filename().string());
    first->setValueForKey("initialSize", Value(0));
    first->setValueForKey("currentSize", Value(0));
    selection_ = {first, grown};
    FileInspectorChildController* mixed = present("iImage");
    EXPECT_EQ(qobject_cast<QLabel*>(mixed->outlet("countLabel"))->text(), "2");
    EXPECT_EQ(qobject_cast<QLabel*>(mixed->outlet("dimensionsLabel"))->text(), "[Multiple]");
    EXPECT_EQ(qobject_cast<QLabel*>(mixed->outlet("reductionLabel"))->text(), "17 %");
    selection_ = {grown};
    present("iImage");
    EXPECT_EQ(qobject_cast<QLabel*>(mixed->outlet("dimensionsLabel"))->text(), QString::fromUtf8("0 \u00d7 0"));

    // The help buttons answer with their alerts.
    testing::RecordingAlertPresenter alerts;
    FileInspectorChildController* pane = host_->pane("iPNG");
    for (const char* button : {"reductionHelpButton", "optimizerTypeHelpButton"}) {
        auto* help = qobject_cast<QAbstractButton*>(pane->outlet(button));
        ASSERT_TRUE(help) << button;
        help->click();
    }
    EXPECT_EQ(alerts.messageTexts(), (std::vector<std::string>{"Optimization Info", "Which Optimizer Should I Use?"}));
}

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
        FileInspectorChildController* pane = present(c.pane);
        auto* combo = qobject_cast<QComboBox*>(pane->outlet(c.popUp));
        auto* title = qobject_cast<QLabel*>(pane->outlet(c.title));
        ASSERT_TRUE(combo && title);
        // Sorted by name after the built-in presets; a nameless one is called so.
        QStringList last;
        for (int i = combo->count() - 3; i < combo->count(); ++i) last << combo->itemText(i);
        EXPECT_EQ(last, (QStringList{"Alpha", "Unknown Preset", "Zeta"}));
        EXPECT_EQ(combo->findText("No Identifier"), -1);
        EXPECT_EQ(combo->currentText(), "Zeta");
        EXPECT_EQ(title->text(), "Compression:");  // the preset is lossless

        const int alpha = combo->findText("Alpha");
        combo->setCurrentIndex(alpha);
        emit combo->activated(alpha);
        EXPECT_EQ(image->valueForKey(c.key).toString(), "u-alpha");
        EXPECT_EQ(title->text(), "RGB Quality:");
    }

    // A preset removed in the settings is gone at the next presentation.
    settings->removeWebpPresetsObject(zeta);
    main().deleteObject(zeta);
    main().processPendingChanges();
    selection_ = {addFile("LPFilePNG", "/c.png")};
    FileInspectorChildController* pane = present("iPNG");
    EXPECT_EQ(qobject_cast<QComboBox*>(pane->outlet("webpPresetPopUpButton"))->findText("Zeta"), -1);
}

TEST_F(FileOptionPaneTest, ANoteTakesTheCompilerOptionsPlaceWhileTheProjectsTsconfigDecides) {
    selection_ = {addFile("LPFileTS", "/a.ts"), addFile("LPFileTS", "/b.ts"), addFile("LPFileTS", "/c.ts")};
    struct Case {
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
        const std::vector<LPInspectorPaneSectionView*> sections = pane->mainContentViews();
        ASSERT_EQ(sections.size(), 3u);
        EXPECT_EQ(sections[0]->objectName(), c.firstSection);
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

    struct Case {
        std::int64_t action;
        std::vector<DesktopCall> calls;
    } cases[] = {{0, {{"revealFiles", {*part->inputFullPath()}}}},
                 {1, {{"openURL", {"file://" + *part->inputFullPath()}}}},
                 {5, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        defaults_.set("doubleClickActionType", Value(c.action));
        desktop->clear();
        emit imports->itemDoubleClicked(imports->item(0));
        EXPECT_EQ(desktop->calls(), c.calls);
    }
    DesktopServices::install(previous);
}

}  // namespace
}  // namespace pelorin
