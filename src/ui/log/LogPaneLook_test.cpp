// The pane drawn with a log as a user meets it after a build (a success, a
// warning, an error with its file and line, an application message), light
// and dark. With PELORIN_UI_RENDER_DIR set, the pictures are written there
// as log-pane-light.png and log-pane-dark.png for a person to look at.
#include <QDir>
#include <QImage>

#include "log/LogAnchorText.h"
#include "shared/DefaultsKeys.h"
#include "ui/kit/ApplicationLook.h"
#include "ui/kit/Palette.h"
#include "ui/log/LogCellDelegate.h"
#include "ui/log/LogNumberView.h"
#include "ui/log/LogOutlineRowView.h"
#include "ui/log/LogPaneTesting.h"

namespace pelorin::testing {
namespace {

class LogPaneLookTest : public LogPaneFixture {
protected:
    void SetUp() override {}

    // What a small project's build leaves in the log.
    void logABuild() {
        log->noteBuildWillBegin({.projectDisplayValue = "Portfolio"});
        auto site = fileResult("css/site.scss", RT::success, {}, "/home/ann/Site/css/site.css");
        log->addEntry(site);
        auto buttons = fileResult(
            "css/_buttons.scss", RT::warning,
            {"Deprecation Warning: Using / for division outside of calc() is deprecated.\n\n"
             "  ╷\n"
             "4 │   padding: $gap/2 $gap;\n"
             "  │            ^^^^^^\n"
             "  ╵\n"
             "    css/_buttons.scss 4:12  @use"},
            "/home/ann/Site/css/buttons.css");
        log->addEntry(buttons);
        auto app = fileResult("js/app.js", RT::success, {}, "/home/ann/Site/js/app.min.js");
        SyntaxCheckReport checked = report({{"/home/ann/Site/js/app.js", 2}});
        checked.files[0].issues[1].reason = "Expected '===' and instead saw '=='.";
        checked.files[0].issues[1].evidence = "  if (menu.state == 'open') {";
        checked.files[0].issues[1].adjustedColumn = 18;
        checked.files[0].issues[1].ruleName = "eqeqeq";
        checked.apply(*app);
        app->addResultMessage("ESLint found 2 problems in app.js.");
        log->addEntry(app);
        auto menu = fileResult("js/menu.js", RT::error, {"JavaScript checking found problems in 2 files."},
                               "/home/ann/Site/js/menu.min.js");
        report({{"/home/ann/Site/js/menu.js", 1}, {"/home/ann/Site/js/lib/drawer.js", 0}}).apply(*menu);
        log->addEntry(menu);
        log->noteBuildFinished({.projectDisplayValue = "Portfolio"});
        log->addEntry(message("Preview Server Started", RT::success,
                              "Pages of Portfolio are served at http://localhost:5757/", "Portfolio"));
    }

};

TEST_F(LogPaneLookTest, ABuildsLogLightAndDark) {
    for (bool dark : {false, true}) {
        UserDefaults lookDefaults;
        lookDefaults.set(DefaultsKeys::useDarkMode, Value(dark));
        ApplicationLook look(lookDefaults);
        makePane(0, {760, 640});
        logABuild();
        ASSERT_TRUE(caughtUp());
        const QImage image = window->grab().toImage();
        if (const QByteArray folder = qgetenv("PELORIN_UI_RENDER_DIR"); !folder.isEmpty()) {
            image.save(QDir(QString::fromUtf8(folder)).filePath(dark ? "log-pane-dark.png" : "log-pane-light.png"));
        }
        // The error entry's badge is solid red.
        const Palette& palette = Palette::current();
        const QModelIndex menu = rows()->index(4, 0);
        ASSERT_EQ(menu.data().toString(), "/js/menu.js");
        const QRect row = outline()->visualRect(menu);
        const QPoint inWindow = outline()->viewport()->mapTo(window.get(), QPoint(14, row.center().y()));
        EXPECT_TRUE(Palette::similar(image.pixelColor(inWindow), palette.statusRedFillColor))
            << dark << " " << image.pixelColor(inWindow).name().toStdString();
        window.reset();
        log.reset();
    }
}

// A file whose name holds a line break is titled on one line, the break
// read as a blank: its row looks as the row of the name with a blank does.
TEST_F(LogPaneLookTest, ATitleWithALineBreakIsDrawnOnOneLine) {
    makePane(0, {760, 400});
    log->addEntry(fileResult("css/new\nline.scss", RT::success));
    log->addEntry(fileResult("css/new line.scss", RT::success));
    ASSERT_TRUE(caughtUp());
    const QImage image = outline()->viewport()->grab().toImage();
    const QRect broken = outline()->visualRect(rows()->index(0, 0));
    const QRect blank = outline()->visualRect(rows()->index(1, 0));
    ASSERT_EQ(broken.height(), blank.height());
    const double scale = image.devicePixelRatio();
    const int left = static_cast<int>(LogOutlineRowView::kContentX * scale);
    const int width = static_cast<int>(240 * scale);
    for (int y = 0; y < static_cast<int>(broken.height() * scale); ++y)
        for (int x = left; x < left + width; ++x)
            ASSERT_EQ(image.pixel(x, static_cast<int>(broken.top() * scale) + y),
                      image.pixel(x, static_cast<int>(blank.top() * scale) + y))
                << "at " << x << "," << y;
}

}  // namespace
}  // namespace pelorin::testing
