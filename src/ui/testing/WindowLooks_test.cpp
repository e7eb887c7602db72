// Every pane of the window, light and dark, walked by pelorin-ui-harness
// along testdata/ui/screens/tour.json (the walk scripts/screenshots takes):
// each text reads against what is behind it and each scroll bar's thumb
// stands out from its track, whether the application started in that look
// or switched to it while running; and a switch repaints at once, so a
// pane shown after a switch has the colours it has when the application
// started in that look. At the window's first size and at a small one, no
// label or button shows only part of its text.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "BuildPaths.h"
#include "platform/Process.h"
#include "platform/testing/TempFolder.h"
#include "ui/testing/HarnessTesting.h"
#include "ui/testing/TextContrast.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

TEST(TextContrastTest, RatiosOfKnownColours) {
    struct Case {
        QColor a, b;
        double ratio;
    };
    const std::vector<Case> cases{
        {Qt::black, Qt::white, 21.0},
        {Qt::white, Qt::white, 1.0},
        {QColor(115, 115, 115), Qt::white, 4.74},  // the light secondary label
        {QColor(165, 165, 165), Qt::white, 2.46},  // the light tertiary label
        {QColor(120, 120, 120), QColor(46, 46, 46), 3.08},
        {Qt::white, QColor(52, 133, 247), 3.59},  // white on the default accent
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(TextContrast::ratio(c.a, c.b), c.ratio, 0.01) << c.a.name().toStdString() << " on "
                                                                  << c.b.name().toStdString();
        EXPECT_NEAR(TextContrast::ratio(c.b, c.a), c.ratio, 0.01);
    }
}

// Text drawn on a ground: the ground is what most of the area shows, the
// ink the colour standing out most, whatever the smoothing left between.
TEST(TextContrastTest, MeasuresTheInkOfDrawnTextAgainstItsGround) {
    struct Case {
        QColor ground, ink;
        bool reads;
    };
    const std::vector<Case> cases{
        {Qt::white, Qt::black, true},
        {QColor(23, 23, 26), QColor(235, 235, 235), true},
        {Qt::white, Qt::white, false},                          // white on white
        {QColor(46, 46, 46), QColor(120, 120, 120), false},     // grey on grey
        {QColor(52, 133, 247), QColor(153, 194, 251), false},  // light blue on blue
    };
    for (const Case& c : cases) {
        QImage image(120, 30, QImage::Format_RGB32);
        image.fill(c.ground);
        {
            // Strokes of a glyph's width, one smoothed at its edges.
            QPainter painter(&image);
            for (int x = 10; x < 110; x += 12) painter.fillRect(x, 8, 2, 14, c.ink);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(c.ink, 1.5));
            painter.drawLine(QPointF(12.3, 24.5), QPointF(100.7, 26.2));
        }
        const TextContrast::Sample sample = TextContrast::measure(image, image.rect());
        EXPECT_EQ(sample.ground, c.ground);
        EXPECT_EQ(sample.ratio >= TextContrast::readable, c.reads) << sample.ratio;
        if (c.ink != c.ground) {
            EXPECT_EQ(sample.ink, c.ink);
        }
    }
}

class WindowLooksTest : public ::testing::Test {
protected:
    // The tour's steps with each shot's name prefixed, the shots of steps
    // run later (an open menu's) among them.
    static json tour(const std::string& prefix) {
        json steps = testing::readJson(fs::path(PELORIN_TESTDATA_DIR) / "ui/screens/tour.json").at("steps");
        prefixShots(steps, prefix);
        return steps;
    }
    static void prefixShots(json& steps, const std::string& prefix) {
        for (json& step : steps) {
            if (step.contains("shot")) step["shot"] = prefix + step["shot"].get<std::string>();
            if (step.contains("later")) prefixShots(step["later"]["steps"], prefix);
        }
    }
    static std::size_t shotCount(const json& steps) {
        std::size_t count = 0;
        for (const json& step : steps)
            count += step.contains("shot")    ? 1
                     : step.contains("later") ? shotCount(step["later"]["steps"])
                                              : 0;
        return count;
    }

    // The walk in one look, then again after switching to the other.
    std::future<ProcessResult> walk(bool startDark) {
        const std::string first = startDark ? "dark" : "light";
        const std::string second = startDark ? "light" : "dark";
        json steps = tour(first + "-started-");
        steps.push_back({{"defaults", {{"useDarkMode", !startDark}}}});
        for (json& step : tour(second + "-switched-")) steps.push_back(step);
        const fs::path script = folder_.path() / (first + ".json");
        std::ofstream(script) << json{{"defaults", {{"useDarkMode", startDark}}},
                                      {"windowSize", {1280, 800}},
                                      {"steps", steps}}
                                     .dump(2);
        return harness(script, output(first));
    }

    // The walk at a window size, writing the widget tree where the tour
    // takes a picture.
    std::future<ProcessResult> walkTrees(const std::string& run, int width, int height) {
        json steps = tour("");
        for (json& step : steps)
            if (step.contains("shot")) step = {{"tree", step["shot"].get<std::string>() + ".json"}};
        const fs::path script = folder_.path() / (run + ".json");
        std::ofstream(script) << json{{"windowSize", {width, height}}, {"steps", steps}}.dump(2);
        return harness(script, output(run));
    }

    static std::future<ProcessResult> harness(const fs::path& script, const fs::path& output) {
        ProcessOptions o;
        o.executable = testing::harnessProgram().string();
        o.arguments = {"--fixture", (fs::path(PELORIN_TESTDATA_DIR) / "ui/screens/site").string(), script.string(),
                       output.string()};
        o.environment = testing::offscreenEnvironment();
        o.timeout = std::chrono::minutes(8);
        return std::async(std::launch::async, [o] { return Process::runSync(o); });
    }

    fs::path output(const std::string& run) const { return folder_.path() / run; }

    // Every measured sample of a run's shots whose name starts so, by shot.
    std::map<std::string, json> samples(const std::string& run, const std::string& prefix) const {
        std::map<std::string, json> shots;
        for (const auto& entry : fs::directory_iterator(output(run))) {
            const std::string name = entry.path().filename().string();
            const std::string suffix = ".contrast.json";
            if (name.rfind(prefix, 0) != 0 || name.size() <= suffix.size() ||
                name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
                continue;
            shots[name.substr(prefix.size(), name.size() - prefix.size() - suffix.size())] = testing::readJson(entry.path());
        }
        return shots;
    }

    testing::TempFolder folder_{"window-looks"};
};

std::string describe(const std::string& shot, const json& s) {
    std::ostringstream out;
    out << shot << ": " << s.value("class", "") << " " << s.value("objectName", "") << " \""
        << s.value("text", "") << "\" " << s.value("ink", "") << " on " << s.value("ground", "") << " = "
        << s.value("ratio", 0.0) << " (needs " << s.value("needed", 0.0) << ")";
    return out.str();
}

TEST_F(WindowLooksTest, EveryPaneReadsInBothLooksAndASwitchRepaintsAtOnce) {
    std::future<ProcessResult> light = walk(false);
    std::future<ProcessResult> dark = walk(true);
    const ProcessResult lightRun = light.get();
    const ProcessResult darkRun = dark.get();
    ASSERT_EQ(lightRun.terminationStatus, 0) << lightRun.standardError;
    ASSERT_EQ(darkRun.terminationStatus, 0) << darkRun.standardError;

    const std::vector<std::pair<std::string, std::string>> parts{{"light", "light-started-"},
                                                                 {"light", "dark-switched-"},
                                                                 {"dark", "dark-started-"},
                                                                 {"dark", "light-switched-"}};
    const std::size_t panes = shotCount(tour(""));
    for (const auto& [run, prefix] : parts) {
        const std::map<std::string, json> shots = samples(run, prefix);
        EXPECT_EQ(shots.size(), panes) << prefix;
        std::vector<std::string> weak;
        int measured = 0;
        for (const auto& [shot, list] : shots)
            for (const json& s : list) {
                ++measured;
                if (s.value("ratio", 0.0) < s.value("needed", TextContrast::readable)) weak.push_back(describe(shot, s));
            }
        EXPECT_GT(measured, 0) << prefix;
        std::ostringstream all;
        for (const std::string& w : weak) all << "\n  " << w;
        EXPECT_TRUE(weak.empty()) << prefix << ": " << weak.size() << " of " << measured
                                  << " texts and thumbs do not stand out enough:" << all.str();
    }

    // Switched and started in the same look: each text on the same ground
    // in the same ink.
    for (const auto& [started, switched] : {std::pair{std::pair{"light", "light-started-"}, std::pair{"dark", "light-switched-"}},
                                            std::pair{std::pair{"dark", "dark-started-"}, std::pair{"light", "dark-switched-"}}}) {
        const std::map<std::string, json> before = samples(started.first, started.second);
        const std::map<std::string, json> after = samples(switched.first, switched.second);
        std::vector<std::string> differ;
        for (const auto& [shot, list] : after) {
            auto other = before.find(shot);
            if (other == before.end()) continue;
            std::map<std::string, json> byPlace;
            for (const json& s : other->second) byPlace[s.value("objectName", "") + "|" + s.value("text", "") + "|" + s.at("rect").dump()] = s;
            for (const json& s : list) {
                auto same = byPlace.find(s.value("objectName", "") + "|" + s.value("text", "") + "|" + s.at("rect").dump());
                if (same == byPlace.end()) continue;
                if (s.value("ground", "") != same->second.value("ground", "") ||
                    s.value("ink", "") != same->second.value("ink", ""))
                    differ.push_back(describe(shot, s) + ", started: " + same->second.value("ink", "") + " on " +
                                     same->second.value("ground", ""));
            }
        }
        std::ostringstream all;
        for (const std::string& d : differ) all << "\n  " << d;
        EXPECT_TRUE(differ.empty()) << switched.second << ": " << differ.size()
                                    << " texts look otherwise than when started in that look:" << all.str();
    }
}

// The shown labels and buttons of a written tree that cannot show their
// whole text, as "window: class name \"text\"".
void collectClipped(const json& node, const std::string& window, std::vector<std::string>& into) {
    if (node.value("clipped", false))
        into.push_back(window + ": " + node.value("class", "") + " " + node.value("objectName", "") + " \"" +
                       node.value("text", "") + "\"");
    for (const json& child : node.value("children", json::array())) collectClipped(child, window, into);
}

TEST_F(WindowLooksTest, EveryLabelAndButtonShowsItsWholeTextAtTheFirstAndASmallWindowSize) {
    struct Case {
        const char* run;
        int width, height;
    };
    // The size the window takes when it first opens, and a small screen's.
    const Case cases[] = {{"first-size", 1180, 740}, {"small", 1024, 640}};
    std::vector<std::future<ProcessResult>> runs;
    for (const Case& c : cases) runs.push_back(walkTrees(c.run, c.width, c.height));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].run);
        const ProcessResult result = runs[i].get();
        ASSERT_EQ(result.terminationStatus, 0) << result.standardError;
        std::vector<std::string> clipped;
        int panes = 0;
        for (const json& step : tour("")) {
            if (!step.contains("shot")) continue;
            const std::string pane = step["shot"].get<std::string>();
            const json windows = testing::readJson(output(cases[i].run) / (pane + ".json"));
            ASSERT_TRUE(windows.is_array()) << pane;
            ++panes;
            for (const json& window : windows)
                if (window.value("visible", false))
                    collectClipped(window, pane + " " + window.value("objectName", ""), clipped);
        }
        EXPECT_GT(panes, 0);
        std::ostringstream all;
        for (const std::string& c : clipped) all << "\n  " << c;
        EXPECT_TRUE(clipped.empty()) << clipped.size() << " labels and buttons are cut:" << all.str();
    }
}

// The project's summary on a small screen, at the window's first size and
// maximised on large screens: its dates keep to one line, as its one-word
// values do, and show whole.
TEST_F(WindowLooksTest, TheSummarysDatesNeverWrap) {
    struct Case {
        int width, height;
    };
    const Case cases[] = {{1024, 640}, {1180, 740}, {1920, 1080}, {2560, 1440}};
    std::vector<std::future<ProcessResult>> runs;
    for (const Case& c : cases) {
        const std::string run = "summary-" + std::to_string(c.width);
        const fs::path script = folder_.path() / (run + ".json");
        std::ofstream(script)
            << json{{"windowSize", {c.width, c.height}},
                    {"steps", {{{"wait", "idle"}}, {{"shot", "summary"}}, {{"tree", "summary.json"}}}}}
                   .dump(2);
        runs.push_back(harness(script, output(run)));
    }
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string run = "summary-" + std::to_string(cases[i].width);
        SCOPED_TRACE(run);
        const ProcessResult result = runs[i].get();
        ASSERT_EQ(result.terminationStatus, 0) << result.standardError;
        std::map<std::string, json> shown;
        for (const json& sample : testing::readJson(output(run) / "summary.contrast.json"))
            shown[sample.value("objectName", "")] = sample;
        ASSERT_TRUE(shown.contains("creationDateTextField"));
        ASSERT_TRUE(shown.contains("lastBuiltDateTextField"));
        EXPECT_EQ(shown["lastBuiltDateTextField"].value("text", ""), "Never");
        // A date on one line is as high as "Never".
        EXPECT_EQ(shown["creationDateTextField"]["rect"][3], shown["lastBuiltDateTextField"]["rect"][3])
            << shown["creationDateTextField"].dump();
        const json tree = testing::readJson(output(run) / "summary.json");
        for (const char* name : {"creationDateTextField", "lastBuiltDateTextField"})
            EXPECT_FALSE(testing::widgetNamed(tree, name).value("clipped", false)) << name;
    }
}

// The shown buttons of a written tree that offer help as a bare "?" in
// place of the round help button, as "window: class name".
void collectBareHelp(const json& node, const std::string& window, std::vector<std::string>& into) {
    const std::string kind = node.value("class", "");
    if (node.value("visible", false) && node.value("text", "") == "?" && kind != "pelorin::HelpButton" &&
        kind != "QLabel")
        into.push_back(window + ": " + kind + " " + node.value("objectName", ""));
    for (const json& child : node.value("children", json::array())) collectBareHelp(child, window, into);
}

// Every "?" that explains a control or a page, in the inspector, the
// settings and the build steps, is the one round help button.
TEST_F(WindowLooksTest, EveryHelpButtonIsTheRoundOne) {
    const ProcessResult result = walkTrees("help", 1180, 740).get();
    ASSERT_EQ(result.terminationStatus, 0) << result.standardError;
    std::vector<std::string> bare;
    int round = 0;
    for (const json& step : tour("")) {
        if (!step.contains("shot")) continue;
        const std::string pane = step["shot"].get<std::string>();
        const json windows = testing::readJson(output("help") / (pane + ".json"));
        for (const json& window : windows) {
            if (!window.value("visible", false)) continue;
            collectBareHelp(window, pane + " " + window.value("objectName", ""), bare);
            for (const char* name : {"optimizerTypeHelpButton", "helpButton"}) {
                const json help = testing::widgetNamed(window, name);
                if (help.is_object() && help.value("visible", false) &&
                    help.value("class", "") == "pelorin::HelpButton")
                    ++round;
            }
        }
    }
    // The PNG page's, the optimised image's and the build steps' at least.
    EXPECT_GE(round, 3);
    std::ostringstream all;
    for (const std::string& b : bare) all << "\n  " << b;
    EXPECT_TRUE(bare.empty()) << bare.size() << " help buttons are a bare \"?\":" << all.str();
}

// Every text of a written tree (a control's, a row's, a pop-up's or a
// menu's item) that ends in three dots where the ellipsis belongs.
void collectThreeDots(const json& node, std::set<std::string>& into) {
    const auto endsInDots = [](const std::string& text) {
        return text.size() >= 3 && text.compare(text.size() - 3, 3, "...") == 0;
    };
    if (node.is_array()) {
        for (const json& item : node) collectThreeDots(item, into);
        return;
    }
    if (node.is_string()) {
        if (endsInDots(node.get<std::string>())) into.insert(node.get<std::string>());
        return;
    }
    if (!node.is_object() || !node.value("visible", true)) return;
    for (const char* key : {"text", "title"})
        if (node.contains(key) && node[key].is_string() && endsInDots(node[key].get<std::string>()))
            into.insert(node[key].get<std::string>());
    for (const char* key : {"items", "rows", "children"})
        if (node.contains(key)) collectThreeDots(node[key], into);
}

// What leads on to more (a menu's item, a button that opens a window) or
// is still under way ends in an ellipsis, as everywhere else in the
// window, never in three dots.
TEST_F(WindowLooksTest, TextsThatLeadOnEndInAnEllipsis) {
    const ProcessResult result = walkTrees("dots", 1180, 740).get();
    ASSERT_EQ(result.terminationStatus, 0) << result.standardError;
    std::set<std::string> dotted;
    for (const json& step : tour("")) {
        if (!step.contains("shot")) continue;
        collectThreeDots(testing::readJson(output("dots") / (step["shot"].get<std::string>() + ".json")),
                         dotted);
    }
    std::ostringstream all;
    for (const std::string& d : dotted) all << "\n  " << d;
    EXPECT_TRUE(dotted.empty()) << dotted.size() << " texts end in three dots:" << all.str();
}

}  // namespace
}  // namespace pelorin
