/*
 * Supplies the gallery's sections of list tables, table headers and documentation popovers.
 * tableSections only pairs titles with make functions; widgets come into being when the renderer
 * calls a make function with a parent, which happens once for the light half and once for the dark
 * one. Each make function calls a helper once per state, and the helper creates the widget, fills
 * it with sample data, fixes its width or its whole size and returns it with its caption. The
 * table and header helpers make the widget the parent of its model, so both go together.
 */
#include <QHeaderView>
#include <QStandardItemModel>
#include <QUrl>

#include "Gallery.h"
#include "ui/kit/DocsPopoverContent.h"
#include "ui/kit/PreferencesTableView.h"
#include "ui/kit/StaticListModel.h"
#include "ui/kit/StaticListTableView.h"
#include "ui/kit/TableHeaderView.h"

namespace pelorin::gallery {

namespace {

constexpr int kTableWidth = 220;

// A table that shows its selection as if it had (or had not) the focus in
// the active window, so that both looks can be drawn side by side.
template <class View>
class FocusedView : public View {
public:
    FocusedView(bool focused, QWidget* parent) : View(parent), focused_(focused) {}
    // Replaces the view's own answer with a fixed one. Two tables can so show the focused and the
    // unfocused selection in one picture, though at most one widget can really have the focus.
    bool isEmphasized() const override { return focused_; }

private:
    bool focused_;
};

// Needs a view whose model is already set, since the selection model comes with it. Select adds to
// what is selected, so {0, 1} leaves both rows selected, and an empty list changes nothing. Each
// row number has to exist in the model.
void selectRows(QAbstractItemView* view, std::initializer_list<int> rows) {
    for (int row : rows)
        view->selectionModel()->select(view->model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

GalleryItem staticList(QWidget* parent, const QString& state, const QStringList& entries, bool focused,
                       std::initializer_list<int> selected, const QString& header = {}) {
    auto* table = new FocusedView<StaticListTableView>(focused, parent);
    auto* model = new StaticListModel(table);
    model->setEntries(entries);
    model->setColumnTitle(header);
    // An empty header text means that the table is shown without its header, which is the default
    // for callers that pass none.
    table->tableHeader()->setHidden(header.isEmpty());
    table->setListModel(model);
    // Only the width is fixed here; the height is left to the table and the layout.
    table->setFixedWidth(kTableWidth);
    selectRows(table, selected);
    return {state, table};
}

GalleryItem preferencesTable(QWidget* parent, const QString& state, PreferencesTableView::HighlightStyle style,
                             bool focused) {
    auto* table = new FocusedView<PreferencesTableView>(focused, parent);
    auto* model = new QStandardItemModel(0, 1, table);
    for (const char* title : {"Build finished", "Build failed", "Server started"})
        model->appendRow(new QStandardItem(QString::fromUtf8(title)));
    model->setHorizontalHeaderLabels({QStringLiteral("Notification")});
    table->setModel(model);
    table->horizontalHeader()->hide();
    // The row height goes with the fixed size below: 3 * 24 = 72 gives each of the three titles
    // one row. Another title would need a larger factor there.
    table->verticalHeader()->setDefaultSectionSize(24);
    table->setHighlightStyle(style);
    table->setFixedSize(kTableWidth, 3 * 24);
    // The middle row is selected, so the picture has an unselected row both above and below the
    // highlight.
    selectRows(table, {1});
    return {state, table};
}

struct Column {
    QString title;
    int width;
    Qt::Alignment alignment = Qt::AlignLeft;
};

// A sortedColumn of -1 means no sort indicator, and order is then ignored.
GalleryItem header(QWidget* parent, const QString& state, const std::vector<Column>& columns,
                   TableHeaderView::Background background = TableHeaderView::Background::appBackground,
                   int sortedColumn = -1, Qt::SortOrder order = Qt::AscendingOrder) {
    auto* view = new TableHeaderView(parent);
    // The model has columns but no rows, as a header view reads only the header data.
    auto* model = new QStandardItemModel(0, static_cast<int>(columns.size()), view);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const int column = static_cast<int>(i);
        // With no role given, the title goes in under the edit role, which QStandardItemModel also
        // returns as the display text. The alignment needs its own role and is stored as an int.
        model->setHeaderData(column, Qt::Horizontal, columns[i].title);
        model->setHeaderData(column, Qt::Horizontal, int(columns[i].alignment), Qt::TextAlignmentRole);
    }
    view->setModel(model);
    int width = 0;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        // Sections exist only after setModel, so they are resized after it. The widths are summed
        // to make the view exactly as wide as its columns: 90 + 70 + 60 = 220 for the three-column
        // example.
        view->resizeSection(static_cast<int>(i), columns[i].width);
        width += columns[i].width;
    }
    view->setBackground(background);
    if (sortedColumn >= 0) {
        view->setSortIndicatorShown(true);
        view->setSortIndicator(sortedColumn, order);
    }
    view->setFixedSize(width, TableHeaderView::kHeight);
    return {state, view};
}

// Sample markup with headings, a list, inline code, a link and a script element, so that one
// popover is given all of these.
const char* const kDocumentation =
    "<h3>2.1.0</h3><ul><li>Adds the <code>--watch</code> option.</li>"
    "<li>Fixes paths with spaces on Windows.</li></ul>"
    "<h3>2.0.0</h3><p>Drops support for old runtimes. See "
    "<a href=\"https://example.org/migrating\">Migrating</a>.</p>"
    "<script>document.title = 'never runs'</script>";

GalleryItem popover(QWidget* parent, const QString& state, DocsPopoverContent::State shown) {
    auto* content = new DocsPopoverContent(parent);
    content->setTitle(QStringLiteral("'left-pad' Changelog"));
    content->setPlaceholder(QStringLiteral("Downloading Changelog…"));
    // The title and placeholder are set for each state, so the three popovers differ only in the
    // call made here.
    switch (shown) {
        case DocsPopoverContent::State::loading: content->showLoading(); break;
        case DocsPopoverContent::State::content: content->showDocumentation(kDocumentation, QUrl()); break;
        case DocsPopoverContent::State::failed: content->showFailure(); break;
    }
    content->setFixedSize(300, 220);
    return {state, content};
}

}  // namespace

std::vector<GallerySection> tableSections() {
    using Style = PreferencesTableView::HighlightStyle;
    using Background = TableHeaderView::Background;
    // The lambda below captures the list by value, because it runs after this function has
    // returned and a reference would dangle.
    const QStringList entries{"node_modules/**", "vendor/**", "dist/**"};
    return {
        {QStringLiteral("Static list table"),
         [entries](QWidget* parent) {
             // The second and third tables have the same entry selected and differ only in the
             // focus flag. The header case takes just the first two entries.
             return std::vector<GalleryItem>{
                 staticList(parent, QStringLiteral("entries"), entries, false, {}),
                 staticList(parent, QStringLiteral("selected, focused"), entries, true, {1}),
                 staticList(parent, QStringLiteral("selected, not focused"), entries, false, {1}),
                 staticList(parent, QStringLiteral("two selected, focused"), entries, true, {0, 1}),
                 staticList(parent, QStringLiteral("with header"), entries.mid(0, 2), false, {},
                            QStringLiteral("Skipped Folders")),
                 staticList(parent, QStringLiteral("empty"), {}, false, {}),
             };
         }},
        {QStringLiteral("Preferences table"),
         [](QWidget* parent) {
             // The regular style appears with and without focus; the other two styles are shown
             // focused only.
             return std::vector<GalleryItem>{
                 preferencesTable(parent, QStringLiteral("selected, focused"), Style::regular, true),
                 preferencesTable(parent, QStringLiteral("selected, not focused"), Style::regular, false),
                 preferencesTable(parent, QStringLiteral("highlight none"), Style::none, true),
                 preferencesTable(parent, QStringLiteral("source list"), Style::sourceList, true),
             };
         }},
        {QStringLiteral("Table header"),
         [](QWidget* parent) {
             // These columns add up to 220, the same as kTableWidth, so the header examples all
             // come out equally wide. The sorted ones sort by column 0.
             const std::vector<Column> three{{"Name", 90}, {"Version", 70}, {"Size", 60, Qt::AlignRight}};
             return std::vector<GalleryItem>{
                 header(parent, QStringLiteral("one column"), {{"Skipped Folders", kTableWidth}}),
                 header(parent, QStringLiteral("three columns"), three),
                 header(parent, QStringLiteral("secondary background"), three, Background::secondaryPaneBackground),
                 header(parent, QStringLiteral("sorted ascending"), three, Background::appBackground, 0,
                        Qt::AscendingOrder),
                 header(parent, QStringLiteral("sorted descending"), three, Background::appBackground, 0,
                        Qt::DescendingOrder),
                 header(parent, QStringLiteral("long title, sorted"),
                        {{"Installed Version Of The Package", 150}, {"Size", 70, Qt::AlignRight}},
                        Background::appBackground, 0, Qt::DescendingOrder),
             };
         }},
        {QStringLiteral("Documentation popover"),
         [](QWidget* parent) {
             return std::vector<GalleryItem>{
                 popover(parent, QStringLiteral("documentation"), DocsPopoverContent::State::content),
                 popover(parent, QStringLiteral("loading"), DocsPopoverContent::State::loading),
                 popover(parent, QStringLiteral("failed"), DocsPopoverContent::State::failed),
             };
         }},
    };
}

}  // namespace pelorin::gallery
