/*
 * Runs a table of section lists through the layout and compares each resulting element and the
 * document height. Small helpers build the sections and can be nested, so a row of the table reads
 * as a description of its section.
 */
#include "ui/inspectors/SectionStackGeometry.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

using Kind = SectionStackGeometry::Kind;
using Element = SectionStackGeometry::Element;

// The other fields keep their defaults: untitled, with a separator wanted at the full margin.
SectionStackGeometry::Section section(double height, double top = 0, double bottom = 0) {
    SectionStackGeometry::Section s;
    s.height = height;
    s.marginTop = top;
    s.marginBottom = bottom;
    return s;
}

// Takes and returns a copy, so it can wrap another helper's result.
SectionStackGeometry::Section titled(SectionStackGeometry::Section s) {
    s.titled = true;
    return s;
}

SectionStackGeometry::Section noSeparator(SectionStackGeometry::Section s) {
    s.wantsBottomSeparator = false;
    return s;
}

SectionStackGeometry::Section collapsed(SectionStackGeometry::Section s) {
    s.collapseBottomSeparatorTopMargin = true;
    return s;
}

// Expected elements list kind, section index, top, height, left and right in that order.
struct Case {
    const char* name;
    std::vector<SectionStackGeometry::Section> sections;
    std::vector<Element> elements;
    std::optional<double> documentHeight;
};

TEST(SectionStackGeometryTest, PlacesRowsSectionsAndSeparators) {
    // With both insets 15, sections start at 13, title rows at 11 and separators at 15. For the
    // titled section after a separator: the first section ends at 44, the separator is at 44 + 32
    // = 76, the next free position is 76 + 1 + 32 = 109, the row goes to 109 + 10 − 4 = 115, its
    // section to 115 + 22 + 20 = 157, and the document ends at 187.
    const std::vector<Case> cases = {
        {"nothing", {}, {}, std::nullopt},
        {"one untitled section: padding and its top margin above, its bottom margin below",
         {section(50, 6, 10)},
         {{Kind::section, 0, 10, 50, 13, 15}},
         70},
        {"two untitled sections with a separator 32 below and above",
         {section(40), section(30)},
         {{Kind::section, 0, 4, 40, 13, 15},
          {Kind::separator, 0, 76, 1, 15, 15},
          {Kind::section, 1, 109, 30, 13, 15}},
         139},
        {"a titled first section: the row at padding plus margin, the body 20 below the row",
         {titled(section(40, 8))},
         {{Kind::titleRow, 0, 12, 22, 11, 15}, {Kind::section, 0, 54, 40, 13, 15}},
         94},
        {"a titled section after a separator: its row 4 less than its margin below",
         {section(40), titled(section(30, 10))},
         {{Kind::section, 0, 4, 40, 13, 15},
          {Kind::separator, 0, 76, 1, 15, 15},
          {Kind::titleRow, 1, 115, 22, 11, 15},
          {Kind::section, 1, 157, 30, 13, 15}},
         187},
        {"a middle section that wants no separator",
         {section(10), noSeparator(section(10)), section(10)},
         {{Kind::section, 0, 4, 10, 13, 15},
          {Kind::separator, 0, 46, 1, 15, 15},
          {Kind::section, 1, 79, 10, 13, 15},
          {Kind::section, 2, 89, 10, 13, 15}},
         99},
        {"a collapsed separator follows right after the bottom margin",
         {collapsed(section(10, 0, 5)), section(10)},
         {{Kind::section, 0, 4, 10, 13, 15},
          {Kind::separator, 0, 19, 1, 15, 15},
          {Kind::section, 1, 52, 10, 13, 15}},
         62},
        {"the last section never gets a separator",
         {section(10), section(10, 0, 7)},
         {{Kind::section, 0, 4, 10, 13, 15},
          {Kind::separator, 0, 46, 1, 15, 15},
          {Kind::section, 1, 79, 10, 13, 15}},
         96},
    };
    for (const Case& c : cases) {
        // Names the failing row in the test output.
        SCOPED_TRACE(c.name);
        // Padding 4 and insets 15 are also what SectionedInspectorPane starts with.
        const SectionStackGeometry::Layout layout = SectionStackGeometry::layOut(c.sections, 4, 15, 15);
        // Exact comparison of doubles works here because every value is a small whole number.
        EXPECT_EQ(layout.elements, c.elements);
        EXPECT_EQ(layout.documentHeight, c.documentHeight);
    }
}

}  // namespace
}  // namespace pelorin
