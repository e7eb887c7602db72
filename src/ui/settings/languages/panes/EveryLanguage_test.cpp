// Walks every language of the language table and finds what it takes to be
// built and set: an engine for each of its kinds, a scanner where its kinds'
// imports are followed, its settings in the store and the configuration
// file, its settings pane with the choices of every pop-up, and the file
// inspector's pane for its files.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "model/ConfigFileKeyTables.h"
#include "model/Entities.h"
#include "pipeline/EngineDescriptor.h"
#include "pipeline/EngineID.h"
#include "platform/store/EntityDescription.h"
#include "platform/store/ObjectModel.h"
#include "shared/LPConstants.h"
#include "shared/Languages.h"
#include "ui/inspectors/options/FileOptionPaneSpecs.h"
#include "ui/kit/LanguageWindow.h"
#include "ui/settings/languages/panes/LanguagePaneTables.h"

namespace pelorin {
namespace {

// The kinds of the language's files, one at a time.
std::vector<const FileTypeRow*> kindsOf(const LanguageRow& language) {
    // A language's fileTypes can cover several rows of the table. The pointers refer to the
    // table's own rows, so they hold only as long as the table does.
    std::vector<const FileTypeRow*> kinds;
    for (const FileTypeRow& row : fileTypeRows())
        if (hasAnyFileType(language.fileTypes, row.type)) kinds.push_back(&row);
    return kinds;
}

// A built-in engine meant for that kind (not one that takes any file).
bool hasEngineFor(LPFileType type) {
    // Casting the index to a Kind relies on the built-in kinds being numbered from 0 up to
    // kBuiltInCount - 1.
    for (int i = 0; i < EngineID::kBuiltInCount; ++i) {
        const EngineDescriptor descriptor = EngineID(static_cast<EngineID::Kind>(i)).descriptor();
        // An engine that takes any content would pass for each type and hide a kind that has no
        // engine of its own.
        if (descriptor.accepts != LPFileTypeMaskAnyContent && descriptor.canAccept(type)) return true;
    }
    return false;
}

const LanguageDefaultsSpec* configurationFileRowOf(const LanguageRow& language) {
    // The user-defined language has its row outside the lookup by defaults key, so it is fetched
    // by its own function.
    if (language.id == LanguageID::UserDefined) return &userDefinedLanguageDefaults();
    return languageDefaultsSpec(language.defaultsKey);
}

const FileOptionPaneSpec* inspectorPaneNamed(const std::string& name) {
    const std::vector<FileOptionPaneSpec>& panes = fileOptionPaneSpecs();
    auto it = std::find_if(panes.begin(), panes.end(),
                           [&](const auto& pane) { return pane.interfaceName == name; });
    // The pointer leads into the vector that fileOptionPaneSpecs() returns by reference; an
    // unknown name gives null, which the caller asserts against.
    return it == panes.end() ? nullptr : &*it;
}

TEST(EveryLanguageTest, EachKindOfALanguageHasAnEngine) {
    for (const LanguageRow& language : languageRows()) {
        SCOPED_TRACE(language.name);
        // Without this check a language that matches no row would pass, since the loop below would
        // have nothing to run on.
        EXPECT_FALSE(kindsOf(language).empty());
        for (const FileTypeRow* kind : kindsOf(language)) {
            // The entity name may be null in this table, and the trace needs a string, so an empty
            // one stands in.
            SCOPED_TRACE(kind->entityName ? kind->entityName : "");
            EXPECT_TRUE(hasEngineFor(kind->type));
        }
    }
}

TEST(EveryLanguageTest, TheKindsWhoseImportsAreFollowedHaveAScannerAndALanguage) {
    for (const FileTypeRow& kind : fileTypeRows()) {
        SCOPED_TRACE(kind.entityName ? kind.entityName : "");
        // Comparing the two booleans checks both directions: a scanner on a kind whose imports are
        // not managed fails, and so does a managed kind without a scanner.
        EXPECT_EQ(kind.scanner != ImportScannerID::none, shouldManageImportsForFileOfType(kind.type));
        if (kind.scanner != ImportScannerID::none) {
            EXPECT_TRUE(kind.language.has_value());
        }
    }
}

TEST(EveryLanguageTest, ItsSettingsAreInTheStoreAndTheConfigurationFile) {
    // The model is held for the whole test because the entity descriptions used below are plain
    // pointers obtained from it.
    std::shared_ptr<const ObjectModel> model = projectObjectModel();
    const EntityDescription* settings = model->entity("LPProjectSettings");
    ASSERT_NE(settings, nullptr);
    for (const LanguageRow& language : languageRows()) {
        SCOPED_TRACE(language.name);
        // The same language row is checked at two places in the model: defaultsKey must be a
        // relationship of the project settings, and defaultsEntity must be an entity.
        EXPECT_NE(settings->relationship(language.defaultsKey), nullptr);
        const EntityDescription* defaults = model->entity(language.defaultsEntity);
        // ASSERT leaves the whole test, so the remaining languages go unchecked after a failure
        // here; the pointer is dereferenced below, which rules out going on as EXPECT does.
        ASSERT_NE(defaults, nullptr);
        const LanguageDefaultsSpec* file = configurationFileRowOf(language);
        ASSERT_NE(file, nullptr);
        // Both tables must name the same entity, otherwise the option keys below would be looked
        // up among the wrong attributes.
        EXPECT_STREQ(file->entityName, language.defaultsEntity);
        for (const SettingKeySpec& option : file->options) {
            SCOPED_TRACE(option.key);
            EXPECT_NE(defaults->attribute(option.key), nullptr);
        }
        // Every kind of its files has its file class, whose options are
        // those of the language's defaults.
        for (const FileTypeRow* kind : kindsOf(language)) {
            // Checked before the user-defined language is skipped, so its kinds need an entity
            // name as well.
            ASSERT_NE(kind->entityName, nullptr);
            if (language.id == LanguageID::UserDefined) continue;
            const FileKindSpec* fileKind = fileKindSpec(kind->entityName);
            if (!fileKind) continue;  // a file class without options
            // The relation named by the file class must be the defaults key of the language that
            // claims the kind, which ties the file table to the language table.
            EXPECT_STREQ(fileKind->languageRelation, language.defaultsKey);
        }
    }
}

TEST(EveryLanguageTest, ALanguageWithAPaneHasItsWindowRowAndEveryPopUpItsChoices) {
    std::shared_ptr<const ObjectModel> model = projectObjectModel();
    for (const LanguageRow& language : languageRows()) {
        SCOPED_TRACE(language.name);
        // The rule runs both ways: a language without a pane code must have no window row, and one
        // with a code must have both a row and a pane.
        if (!language.paneCode) {
            EXPECT_EQ(languageWindowRow(language.id), nullptr);
            continue;
        }
        ASSERT_NE(languageWindowRow(language.id), nullptr);
        const LanguagePaneSpec* pane = languagePaneSpecForCode(language.paneCode);
        ASSERT_NE(pane, nullptr);
        EXPECT_FALSE(pane->sectionTitles.empty());
        const EntityDescription* defaults = model->entity(language.defaultsEntity);
        ASSERT_NE(defaults, nullptr);
        for (const LanguageOption& option : pane->options) {
            SCOPED_TRACE(option.outlet);
            if (option.control == OptionControl::popUp) {
                EXPECT_FALSE(option.items.empty());
            }
            // Only options aimed at the language defaults are looked up in the defaults entity;
            // the keys of options with another target are not checked here.
            if (option.target == OptionTarget::languageDefaults) {
                EXPECT_NE(defaults->attribute(option.key), nullptr);
            }
        }
    }
}

TEST(EveryLanguageTest, ALanguageWithAnInspectorPaneKeepsItsFilesAndOffersChoices) {
    // Starts from the window rows, not the language table, because the inspector pane's name is
    // kept there.
    for (const LanguageWindowRow& window : languageWindowRows()) {
        const LanguageRow& language = window.language();
        SCOPED_TRACE(language.name);
        // A window row may name no inspector pane; one that does name a pane must name an existing
        // one.
        if (!window.inspectorPane) continue;
        const FileOptionPaneSpec* pane = inspectorPaneNamed(window.inspectorPane);
        ASSERT_NE(pane, nullptr);
        for (const FileTypeRow* kind : kindsOf(language)) {
            SCOPED_TRACE(kind->entityName);
            // A pane has to list the entity of each kind its language covers, so a kind added to
            // the language table fails here until the pane lists it.
            EXPECT_NE(std::find(pane->entities.begin(), pane->entities.end(), kind->entityName),
                      pane->entities.end());
        }
        for (const FileOptionSection& section : pane->sections)
            for (const OptionDescriptor& option : section.options) {
                SCOPED_TRACE(option.outlet);
                if (option.kind == OptionControlKind::popUp) {
                    EXPECT_FALSE(option.items.empty());
                }
            }
    }
}

}  // namespace
}  // namespace pelorin
