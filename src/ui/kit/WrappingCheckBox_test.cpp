#include <gtest/gtest.h>

#include <QTest>
#include <QVBoxLayout>

#include "ui/kit/WrappingCheckBox.h"
#include "ui/kit/testing/WidgetPixels.h"

namespace pelorin {
namespace {

const QString kTitle = QStringLiteral("Random footnote numbers in a rather narrow column");

// Whether anything is drawn in the area [left, right) x [top, bottom) of
// the picture (in points).
bool inkIn(const QImage& image, int left, int right, int top, int bottom) {
    const qreal dpr = image.devicePixelRatio();
    for (int y = static_cast<int>(top * dpr); y < std::min(image.height(), static_cast<int>(bottom * dpr)); ++y)
        for (int x = static_cast<int>(left * dpr); x < std::min(image.width(), static_cast<int>(right * dpr)); ++x)
            if (image.pixelColor(x, y).alpha() > 0) return true;
    return false;
}

// The box in a window of a given width, laid out as a column would.
struct Column {
    explicit Column(int width) {
        box = new WrappingCheckBox(kTitle, &window);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(box);
        layout->addStretch();
        window.resize(width, 200);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    QWidget window;
    WrappingCheckBox* box = nullptr;
};

TEST(WrappingCheckBoxTest, TakesTheLinesItsTitleNeedsAndDrawsThemAll) {
    Column wide(1000);
    Column narrow(120);
    const int lineHeight = narrow.box->fontMetrics().height();

    // On one line where there is room; on several, all of them drawn, where not.
    EXPECT_LT(wide.box->height(), 2 * lineHeight);
    EXPECT_GE(narrow.box->height(), 3 * lineHeight);
    EXPECT_GE(narrow.box->height(), narrow.box->heightForWidth(narrow.box->width()));
    // The last line it takes is drawn, and no line runs into its right edge.
    const QImage picture = testing::renderWidget(*narrow.box);
    const int left = narrow.box->textRect(narrow.box->size()).left();
    const int width = narrow.box->width();
    const int height = narrow.box->height();
    EXPECT_TRUE(inkIn(picture, left, width, height - lineHeight, height));
    EXPECT_FALSE(inkIn(picture, width - 1, width, 0, height));
    EXPECT_EQ(narrow.box->text(), kTitle);

    // Never narrower than its longest word.
    EXPECT_LE(narrow.box->minimumSizeHint().width(), 120);
    EXPECT_GT(narrow.box->minimumSizeHint().width(),
              narrow.box->fontMetrics().horizontalAdvance(QStringLiteral("footnote")));
}

// One long identifier breaks where its words meet only when asked to; its
// title stays the identifier.
TEST(WrappingCheckBoxTest, AnIdentifierBreaksAtItsCaseChangesWhenAsked) {
    const QString identifier = QStringLiteral("removeNonInheritableGroupAttrs");
    for (const bool breaks : {false, true}) {
        SCOPED_TRACE(breaks);
        Column narrow(120);
        WrappingCheckBox& box = *narrow.box;
        box.setText(identifier);
        box.setBreaksAtCaseChanges(breaks);
        const int whole = box.fontMetrics().horizontalAdvance(identifier);
        EXPECT_EQ(box.minimumSizeHint().width() > whole, !breaks);
        if (breaks) {
            narrow.window.layout()->activate();
            EXPECT_GE(box.height(), 2 * box.fontMetrics().height());
            EXPECT_LE(box.heightForWidth(box.width()), box.height());
            EXPECT_LE(box.minimumSizeHint().width(), 120);
        }
        EXPECT_EQ(box.text(), identifier);
    }
}

TEST(WrappingCheckBoxTest, AClickOnAnyLineOfTheTitleToggles) {
    Column narrow(120);
    WrappingCheckBox& box = *narrow.box;
    int toggles = 0;
    QObject::connect(&box, &QCheckBox::toggled, &box, [&toggles] { ++toggles; });
    const QPoint firstLine(box.width() / 2, box.fontMetrics().height() / 2);
    const QPoint lastLine(box.textRect(box.size()).left() + 4, box.height() - box.fontMetrics().height() / 2);
    QTest::mouseClick(&box, Qt::LeftButton, {}, firstLine);
    EXPECT_TRUE(box.isChecked());
    QTest::mouseClick(&box, Qt::LeftButton, {}, lastLine);
    EXPECT_FALSE(box.isChecked());
    EXPECT_EQ(toggles, 2);
}

}  // namespace
}  // namespace pelorin
