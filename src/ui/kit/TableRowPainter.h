#pragma once
// How the application's tables paint their rows instead of the style: the
// pane background behind every row, the selection (the accent colour while
// the table has the focus in the active window, the unemphasized selection
// colour otherwise), the static lists' one-point separators, and the text
// colours that go with each state.
#include <QColor>

#include <optional>

class QAbstractItemView;
class QPainter;
class QRectF;

namespace pelorin {

struct Palette;

// What a row's painting depends on.
struct TableRowState {
    bool selected = false;
    bool emphasized = false;  // the table has the focus in the active window
    bool nextSelected = false;
    bool previousSelected = false;
    bool editing = false;  // one of its cells is being edited

    bool operator==(const TableRowState&) const = default;
};

class TableRowPainter {
public:
    // The state of `row` of `view` (the rows around it included).
    static TableRowState rowState(const QAbstractItemView& view, int row, bool emphasized);
    // Whether `view` has the focus (itself or an editor in it) in the
    // active window.
    static bool hasFocusInActiveWindow(const QAbstractItemView& view);

    // The selection's fill: the accent colour when emphasized.
    static QColor selectionColour(bool emphasized, const Palette& palette);
    // The colour of a row's texts.
    static QColor textColour(const TableRowState& state, const Palette& palette);
    // The colour of a static list row's separator, drawn along its top
    // edge; none when it draws none.
    static std::optional<QColor> separatorColour(const TableRowState& state, const Palette& palette);

    // A static list row: background, rounded selection, separator.
    static void paintStaticListRow(QPainter& painter, const QRectF& bounds, const TableRowState& state,
                                   const Palette& palette);
    // A preferences row: background, then with `fillsSelection` a selected
    // row filled edge to edge (no separator).
    static void paintPreferencesRow(QPainter& painter, const QRectF& bounds, const TableRowState& state,
                                    bool fillsSelection, const Palette& palette);
};

}  // namespace pelorin
