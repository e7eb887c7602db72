/*
 * Checks which links lead to a web address and which resources the page agrees to load. Calls to
 * the desktop services are recorded, so no browser opens.
 */
#include "ui/window/WelcomePage.h"

#include <gtest/gtest.h>

#include "platform/RecordingDesktopServices.h"

namespace pelorin {
namespace {

TEST(WelcomePageTest, LinksOpenTheirPagesInTheBrowserAndAnythingElseNothing) {
    struct Case {
        QString link;
        std::optional<std::string> address;
    };
    // The second row differs in case and still matches; the fifth has the marker and a known word
    // but the wrong start.
    const Case cases[] = {
        {"pelorin3splash://pn**firstruntwitter", WelcomePage::socialPageURL},
        {"PELORIN3SPLASH://pn**FirstRunTutorialVideos", WelcomePage::tutorialVideosURL},
        {"pelorin3splash://pn**somethingelse", std::nullopt},
        {"pelorin3splash://", std::nullopt},
        {"https://example.com/pn**firstruntwitter", std::nullopt},
        {"javascript:alert(1)", std::nullopt},
    };
    auto desktop = std::make_shared<RecordingDesktopServices>();
    auto previous = DesktopServices::install(desktop);
    std::vector<DesktopCall> expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link.toStdString());
        EXPECT_EQ(WelcomePage::addressForLink(c.link), c.address);
        WelcomePage::followLink(c.link);
        if (c.address) expected.push_back({"openURL", {*c.address}});
    }
    // Comparing the whole list also catches an address opened for a link that should open none.
    EXPECT_EQ(desktop->calls(), expected);
    // The expectations above do not end the test when they fail, so the previous services are put
    // back either way.
    DesktopServices::install(previous);
}

TEST(WelcomePageTest, ThePageIsLocalAndLoadsNothingFromElsewhere) {
    WelcomePage page({});
    EXPECT_TRUE(page.source().isLocalFile());
    // The text can only be there if index.html itself passed loadResource.
    EXPECT_TRUE(page.toPlainText().contains("Welcome to Pelorin"));
    // Three ways out of the folder: a web address, a local file elsewhere, and a relative name
    // that climbs up.
    EXPECT_FALSE(page.loadResource(QTextDocument::ImageResource, QUrl("https://example.com/a.png")).isValid());
    EXPECT_FALSE(page.loadResource(QTextDocument::ImageResource, QUrl::fromLocalFile("/etc/hostname")).isValid());
    EXPECT_FALSE(page.loadResource(QTextDocument::ImageResource, QUrl("../../../AppDefaults.plist")).isValid());
}

}  // namespace
}  // namespace pelorin
