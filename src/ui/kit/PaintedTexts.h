#pragma once
// What an item delegate that paints a cell's texts itself tells about
// them: each text it draws and where, so that a check of the window can
// measure each text against its ground on its own (a faint time beside a
// bold title, say) instead of the cell as a whole.
#include <QModelIndex>
#include <QRect>
#include <QString>
#include <QStyleOptionViewItem>
#include <vector>

namespace pelorin {

class PaintedTexts {
public:
    struct Run {
        QRect rect;  // in the coordinates of `option.rect`
        QString text;
    };

    virtual ~PaintedTexts() = default;

    // The texts paint() draws for `index` at `option.rect`; none when the
    // cell shows no text.
    virtual std::vector<Run> paintedTexts(const QStyleOptionViewItem& option,
                                          const QModelIndex& index) const = 0;
};

}  // namespace pelorin
