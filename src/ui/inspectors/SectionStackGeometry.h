#pragma once
// Where the elements of a sectioned inspector's scrolling stack go: each
// section, with a title row above it when it is titled and a separator
// below it when another section follows and it wants one.
//
// The first element starts `topPadding` plus its section's top margin
// below the document's top; every later one starts at the element above's
// bottom plus that element's bottom margin plus its own section's top
// margin (4 less for a title row, and its section then follows the row
// with no top margin of its own). A separator starts at its section's
// bottom margin plus 32 (or right after the margin when the section
// collapses it). The document ends at the last element's bottom plus its
// bottom margin. Sections sit `insetLeft` − 2 from the left, title rows
// `insetLeft` − 4 (their text starts at their left edge), separators at
// `insetLeft`; all end `insetRight` from the right.
#include <cstddef>
#include <optional>
#include <vector>

namespace pelorin {

struct SectionStackGeometry {
    struct Section {
        bool titled = false;
        double marginTop = 0;
        double marginBottom = 0;
        bool wantsBottomSeparator = true;
        bool collapseBottomSeparatorTopMargin = false;
        double height = 0;
    };
    enum class Kind { titleRow, section, separator };
    struct Element {
        Kind kind;
        std::size_t section;  // the section it belongs to
        double top;
        double height;
        double left;   // from the document's left edge
        double right;  // from the document's right edge
        bool operator==(const Element&) const = default;
    };
    struct Layout {
        std::vector<Element> elements;
        // None without elements.
        std::optional<double> documentHeight;
    };

    static constexpr double titleRowHeight = 22;
    static constexpr double titleRowMarginBottom = 20;
    static constexpr double separatorMargin = 32;

    static Layout layOut(const std::vector<Section>& sections, double topPadding, double insetLeft,
                         double insetRight);
};

}  // namespace pelorin
