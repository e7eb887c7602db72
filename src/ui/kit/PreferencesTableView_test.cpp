/*
 * Checks the table's painting by grabbing its viewport as a picture and comparing single pixels
 * with the current palette. The fixture shows a real window, because the emphasized look depends
 * on focus in an active window. One test gives the table a white palette and expects the pane
 * colour regardless; the other walks one selected row through the highlight styles and focus
 * states.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTest>
#include <QVBoxLayout>

#include <cstdlib>
#include <optional>

#include "ui/kit/Palette.h"
#include "ui/kit/PreferencesTableView.h"

namespace pelorin {
namespace {

// A shown window with the table below a line edit, which is there to take the focus away from the
// table.
class PreferencesTableViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto* layout = new QVBoxLayout(&window_);
        other_ = new QLineEdit;
        layout->addWidget(other_);
        table_ = new PreferencesTableView;
        layout->addWidget(table_);
        for (const char* title : {"Build finished", "Build failed"}) model_.appendRow(new QStandardItem(title));
        table_->setModel(&model_);
        table_->horizontalHeader()->hide();
        // Fixes the geometry the pixel checks count on: row 0 covers y 0 to 23 and row 1 covers 24
        // to 47, so 12 and 36 are their middles.
        table_->verticalHeader()->setDefaultSectionSize(24);
        window_.resize(300, 200);
        window_.show();
        // A fatal failure here makes the test framework skip the test body, so no picture is taken
        // of an unexposed window.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    }
    // Only gaining the focus needs the window activated. Losing it moves the focus within the
    // window, so the quiet selection colour is tested through focus alone. The last check confirms
    // the state before a picture is taken.
    void setFocused(bool focused) {
        if (focused) {
            window_.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
            table_->setFocus();
        } else {
            other_->setFocus();
        }
        QApplication::processEvents();
        ASSERT_EQ(table_->isEmphasized(), focused);
    }
    QImage image() { return table_->viewport()->grab().toImage(); }

    // The layout makes this window the parent of both widgets, so it deletes them; the two
    // pointers below don't own anything.
    QWidget window_;
    QLineEdit* other_ = nullptr;
    PreferencesTableView* table_ = nullptr;
    QStandardItemModel model_;
};

TEST_F(PreferencesTableViewTest, PaintsThePaneBackgroundWhateverItsPaletteSays) {
    QPalette white = table_->palette();
    white.setColor(QPalette::Base, Qt::white);
    white.setColor(QPalette::Window, Qt::white);
    // Both palettes are set, as the viewport could otherwise differ from the table and hide where
    // a wrong background came from.
    table_->setPalette(white);
    table_->viewport()->setPalette(white);
    const QColor pane = Palette::current().appSecondaryPaneBackgroundColor;
    // Were the pane colour white too, the checks below would pass without proving anything.
    ASSERT_NE(pane.rgb(), QColor(Qt::white).rgb());
    const QImage picture = image();
    EXPECT_EQ(picture.pixel(picture.width() - 5, 12), pane.rgb());  // in a row
    EXPECT_EQ(picture.pixel(10, picture.height() - 5), pane.rgb());  // below the rows
}

TEST_F(PreferencesTableViewTest, SelectionFollowsTheHighlightStyleAndTheFocus) {
    using Style = PreferencesTableView::HighlightStyle;
    const Palette& palette = Palette::current();
    const QColor pane = palette.appSecondaryPaneBackgroundColor;
    struct Case {
        Style style;
        bool focused;
        std::optional<QColor> fill;  // none: whatever the style draws, not the pane's colour
        QColor text;                 // of the selected row
    } cases[] = {
        {Style::none, true, pane, palette.primaryLabelColor},
        // Selected texts read on their fill: the plain colour on the quiet one.
        {Style::regular, false, palette.unemphasizedSelectionBackgroundColor, palette.primaryLabelColor},
        {Style::regular, true, palette.emphasizedSelectionBackgroundColor, palette.emphasizedSelectionTextColor},
        {Style::sourceList, true, std::nullopt, palette.emphasizedSelectionTextColor},
    };
    // Selected once: the selection has to survive the style and focus changes of the cases.
    table_->selectRow(1);
    for (const auto& c : cases) {
        // Gives each case its own number: none focused is -1, regular unfocused 0, regular focused
        // 1, source list focused 3.
        SCOPED_TRACE(int(c.style) * 2 + c.focused);
        table_->setHighlightStyle(c.style);
        setFocused(c.focused);
        const QImage picture = image();
        // Taken near the right edge, away from the titles, so the fill must reach across the row.
        const QRgb fill = picture.pixel(picture.width() - 10, 24 + 12);
        if (c.fill)
            EXPECT_EQ(fill, c.fill->rgb());
        else
            EXPECT_NE(fill, pane.rgb());
        EXPECT_EQ(picture.pixel(picture.width() - 10, 12), pane.rgb());  // the row not selected
        // The text of the selected row: the pixel furthest from the row's
        // fill is the text colour where a stem covers it whole.
        const QColor rowFill(fill);
        QColor text = rowFill;
        int furthest = 0;
        for (int x = 6; x < 100; ++x)
            for (int y = 24; y < 48; ++y) {
                const QColor pixel(picture.pixel(x, y));
                const int distance = std::abs(pixel.red() - rowFill.red()) + std::abs(pixel.green() - rowFill.green()) +
                                     std::abs(pixel.blue() - rowFill.blue());
                // If no pixel differs from the fill, text stays equal to it, and the lightness
                // check fails wherever the two colours are clearly apart.
                if (distance > furthest) {
                    furthest = distance;
                    text = pixel;
                }
            }
        // Only lightness is compared, on a scale of 0 to 255, so 243 still passes for 255. Hue is
        // not checked.
        EXPECT_LE(std::abs(text.lightness() - c.text.lightness()), 12)
            << text.name().toStdString() << " for " << c.text.name().toStdString();
    }
}

}  // namespace
}  // namespace pelorin
