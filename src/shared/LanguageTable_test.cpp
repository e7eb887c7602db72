/*
 * Checks the language table's rows against one another: file kinds against languages, keys and
 * codes against duplicates, and the kind masks that are gathered from each kind's Language column.
 */
#include "shared/Languages.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace pelorin {
namespace {

TEST(LanguageTableTest, EveryKindWithALanguageHasAFileClassAndEveryLanguageHasKinds) {
    for (const FileTypeRow& row : fileTypeRows()) {
        if (row.language) {
            EXPECT_NE(row.entityName, nullptr) << row.type;
        }
    }
    // An empty mask means that no file kind names the language this row takes its kinds from.
    for (const LanguageRow& row : languageRows()) EXPECT_NE(row.fileTypes, LPFileTypeNone) << row.defaultsKey;
}

TEST(LanguageTableTest, PanesHaveATermAndAnAddressAndNamesAreUnique) {
    std::set<std::string> keys, entities, agentCodes, paneCodes;
    for (const LanguageRow& row : languageRows()) {
        EXPECT_TRUE(keys.insert(row.defaultsKey).second) << row.defaultsKey;
        EXPECT_TRUE(entities.insert(row.defaultsEntity).second) << row.defaultsEntity;
        EXPECT_TRUE(agentCodes.insert(row.agentCode).second) << row.agentCode;
        // Rows without a pane stop here: their term and address may be null, and a std::string
        // must not be built from a null pane code.
        if (!row.paneCode) continue;
        EXPECT_TRUE(paneCodes.insert(row.paneCode).second) << row.paneCode;
        EXPECT_NE(row.processingTerm, nullptr) << row.paneCode;
        EXPECT_NE(row.documentationURL, nullptr) << row.paneCode;
    }
}

TEST(LanguageTableTest, LanguagesCoverTheirKinds) {
    EXPECT_EQ(languageRow(LanguageID::Sass).fileTypes, LPFileTypeSass | LPFileTypeSCSS);
    EXPECT_EQ(languageRow(LanguageID::CoffeeScript).fileTypes,
              LPFileTypeCoffeeScript | LPFileTypeLiterateCoffeeScript);
    EXPECT_EQ(languageRow(LanguageID::UserDefined).fileTypes, LPFileTypeOther);
    EXPECT_EQ(fileTypeRow(LPFileTypeHTML)->language, std::nullopt);
    // The lookup compares whole masks, so two listed kinds combined match no row.
    EXPECT_EQ(fileTypeRow(LPFileTypeSass | LPFileTypeSCSS), nullptr);
}

}  // namespace
}  // namespace pelorin
