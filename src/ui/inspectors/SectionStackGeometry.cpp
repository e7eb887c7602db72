/*
 * Walks the sections once from top to bottom, carrying the position where the next element may
 * start, and appends the elements in that same order. It is arithmetic only and touches no
 * widgets.
 */
#include "ui/inspectors/SectionStackGeometry.h"

namespace pelorin {

SectionStackGeometry::Layout SectionStackGeometry::layOut(const std::vector<Section>& sections,
                                                          double topPadding, double insetLeft,
                                                          double insetRight) {
    Layout layout;
    // The bottom edge of the element placed last plus its bottom margin.
    std::optional<double> below;
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const Section& s = sections[i];
        double margin = s.marginTop;
        if (s.titled) {
            const double top = below ? *below + (margin - 4) : topPadding + margin;
            layout.elements.push_back({Kind::titleRow, i, top, titleRowHeight, insetLeft - 4, insetRight});
            below = top + titleRowHeight + titleRowMarginBottom;
            // The title row has used up the top margin. With padding 4 and margin 8 the row starts
            // at 12 and the section at 12 + 22 + 20 = 54.
            margin = 0;
        }
        const double top = below ? *below + margin : topPadding + margin;
        layout.elements.push_back({Kind::section, i, top, s.height, insetLeft - 2, insetRight});
        below = top + s.height + s.marginBottom;
        // Written as i + 1 < size because size − 1 would wrap around for an unsigned zero.
        if (i + 1 < sections.size() && s.wantsBottomSeparator) {
            const double separatorTop = *below + (s.collapseBottomSeparatorTopMargin ? 0 : separatorMargin);
            layout.elements.push_back({Kind::separator, i, separatorTop, 1, insetLeft, insetRight});
            below = separatorTop + 1 + separatorMargin;
        }
    }
    // Still unset when there were no sections.
    layout.documentHeight = below;
    return layout;
}

}  // namespace pelorin
