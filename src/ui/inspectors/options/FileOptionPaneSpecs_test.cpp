// The panes' tables against the model: every control edits an attribute
// that each of the pane's model classes has, of a kind the control can show.
#include <gtest/gtest.h>

#include <set>

#include "model/Entities.h"
#include "ui/inspectors/options/FileOptionPaneSpecs.h"

namespace pelorin {
namespace {

// No pane is built in these tests: they read the static tables and look each option's key up in
// the project's object model. Here the loops nest pane, model class, section and option, so a key
// shared by a pane with two classes must exist on both. A misspelt key therefore fails here.
TEST(FileOptionPaneSpecs, EveryControlEditsAnAttributeOfEachModelClass) {
    const auto model = projectObjectModel();
    ASSERT_TRUE(model);
    std::set<std::string> names;
    for (const FileOptionPaneSpec& spec : fileOptionPaneSpecs()) {
        SCOPED_TRACE(spec.interfaceName);
        // insert().second is false when the name is already in the set, so two panes sharing an
        // interface name fail here.
        EXPECT_TRUE(names.insert(spec.interfaceName).second) << "named twice";
        // Without this stop, a pane with no model classes would skip the loops below and pass with
        // none of its options looked at.
        ASSERT_FALSE(spec.entities.empty());
        for (const std::string& entityName : spec.entities) {
            const EntityDescription* entity = model->entity(entityName);
            ASSERT_TRUE(entity) << entityName;
            for (const FileOptionSection& section : spec.sections) {
                for (const OptionDescriptor& option : section.options) {
                    const AttributeDescription* attribute = entity->attribute(option.key);
                    ASSERT_TRUE(attribute) << entityName << " has no " << option.key;
                    // A string attribute is accepted under a pop-up whose items carry identifiers;
                    // under a check box or slider it falls to the else branch and fails.
                    const bool textual = attribute->type == AttributeType::String;
                    // Pop-ups over strings carry identifiers; everything else is a number.
                    if (option.kind == OptionControlKind::popUp && textual) {
                        for (const OptionItem& item : option.items) EXPECT_TRUE(item.identifier) << option.outlet;
                    } else {
                        EXPECT_FALSE(textual) << option.outlet;
                    }
                }
            }
        }
    }
    // The loop above judges just the panes that are in the table, so one that dropped out would go
    // unnoticed without this list. A pane added to the table does not fail it.
    for (const char* name : {"iCSS", "iSass", "iLess", "iStylus", "iJavascript", "iTypescript", "iCoffeescript", "iJSON",
                             "iSlim", "iMarkdown", "iHaml", "iKit", "iPug", "iSVG", "iPNG", "iJPEG", "iGIF", "iWebP",
                             "iImage"}) {
        EXPECT_TRUE(names.count(name)) << name;
    }
}

TEST(FileOptionPaneSpecs, PopUpItemsStandForDistinctValues) {
    for (const FileOptionPaneSpec& spec : fileOptionPaneSpecs()) {
        for (const FileOptionSection& section : spec.sections) {
            for (const OptionDescriptor& option : section.options) {
                // The set starts afresh for each option: two pop-ups may share a value, but two
                // items of one pop-up may not, since a stored value must lead back to a single
                // item.
                std::set<std::string> seen;
                for (const OptionItem& item : option.items) {
                    const std::string value = item.identifier ? *item.identifier : std::to_string(item.tag);
                    EXPECT_TRUE(seen.insert(value).second) << spec.interfaceName << " " << option.outlet << " " << value;
                }
                if (option.agreement == OptionAgreement::environmentalBool) {
                    EXPECT_EQ(option.items.size(), 4u) << option.outlet;
                }
            }
        }
    }
}

TEST(FileOptionPaneSpecs, SvgPluginBitsMakeTheFullMask) {
    std::int64_t mask = 0;
    std::set<std::string> names;
    for (const SvgPlugin& plugin : svgPlugins()) {
        // The shift is done in 64 bits because plugin bits go past 31. The bit must still be clear
        // in the mask so far, or two plugins would switch each other.
        EXPECT_EQ(mask & (std::int64_t{1} << plugin.bit), 0) << plugin.name;
        mask |= std::int64_t{1} << plugin.bit;
        EXPECT_TRUE(names.insert(plugin.name).second);
    }
    EXPECT_EQ(svgPlugins().size(), 44u);
    // The low 32 bits are all set and 0x7FE5 above them sets 12 more, which makes the 44 plugins.
    // Bits 33, 35 and 36 belong to no plugin.
    EXPECT_EQ(mask, 0x7FE5FFFFFFFF);
}

}  // namespace
}  // namespace pelorin
