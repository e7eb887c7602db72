// Black-box tests of the Sass step: the real application with a temporary
// HOME builds a watched project's SCSS with the engines' Dart Sass; the
// same tool run by hand with the same options gives the same CSS.
#include "app/testing/PelorinAppFixture.h"
#include "platform/testing/ProcessTesting.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <functional>
#include "pipeline/BundledTools.h"
#include "pipeline/ToolRunner.h"
#include "platform/testing/Eventually.h"

namespace pelorin {
namespace {

// The tests here share one pattern: put source files, start the application on the project, set a
// file's options, let a save or a request build it, and compare the output byte for byte with what
// byHand gets from the same compiler and flags. Expected CSS is therefore computed rather than
// stored, so these comparisons stay valid when the bundled compiler changes its formatting.
class PelorinAppSassTest : public PelorinAppProjectTest {
  protected:
    void SetUp() override {
        PelorinAppProjectTest::SetUp();
        fs::create_directories(project_ / "scss");
    }
    // Dart Sass run by hand with `options` on a copy of the project's scss
    // folder (so that relative paths come out the same): the CSS it writes
    // and its source map (empty when none).
    std::pair<std::string, std::string> byHand(const std::string& relative, const std::vector<std::string>& options) {
        // There is one hand folder and each call wipes it, so files left by one call last until
        // the next. Some tests rely on them after the call, reading hand/scss/site.css as the
        // input of a second tool.
        const fs::path copy = root_ / "hand";
        fs::remove_all(copy);
        fs::create_directories(copy);
        fs::copy(project_ / "scss", copy / "scss", fs::copy_options::recursive);
        // The CSS goes beside its source, so "scss/site.scss" becomes hand/scss/site.css. A source
        // map names its sources relative to itself, so this layout decides the paths inside it.
        const fs::path written = copy / fs::path(relative).replace_extension(".css");
        // The copy takes along any .css that already lies in the project's scss folder. With it
        // removed, the CSS returned can only come from the run below.
        fs::remove(written);
        ToolRunner::Request request;
        // The Dart runtime takes the snapshot as its first argument and hands the rest to Sass:
        // the flags, then the input path, then the output path. The two paths must stay last and
        // in this order.
        request.executablePath = BundledTools::resourcePath("engines/dart-sass/x86/dart");
        request.arguments = {BundledTools::resourcePath("engines/dart-sass/x86/sass.snapshot")};
        request.arguments.insert(request.arguments.end(), options.begin(), options.end());
        request.arguments.push_back((copy / relative).string());
        request.arguments.push_back(written.string());
        const ToolRunner::Result result = ToolRunner::runBlocking(request);
        // An ASSERT would not compile here, because it returns without a value and this method
        // returns a pair. A failing compiler is therefore recorded and the method goes on to read
        // what there is.
        EXPECT_EQ(result.terminationStatus, 0) << result.standardError;
        fs::path map = written;
        // += appends to the file name itself, giving site.css.map, where /= would give a file
        // "map" inside a folder site.css.
        map += ".map";
        return {readFile(written), fs::exists(map) ? readFile(map) : std::string()};
    }
    // Sets a file to be compiled with Autoprefixer and CSSO off, so that by default the output is
    // that of Sass alone and can be compared with byHand.
    CommandResult setOptions(const std::string& relative, const std::vector<std::string>& options) {
        std::vector<std::string> arguments{"files", "set", path(relative), "--action", "compile",
                                           "shouldRunAutoprefixer=0", "cssoStyle=0"};
        // The caller's options come after the defaults, so a key can occur twice. The aborted
        // build test passes shouldRunAutoprefixer=1 this way and counts on the later value
        // winning.
        arguments.insert(arguments.end(), options.begin(), options.end());
        CommandResult r = cli(arguments, project_);
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        return r;
    }
};

TEST_F(PelorinAppSassTest, SavingAnSCSSFileWritesTheCSSTheToolWritesByHand) {
    put("scss/_colors.scss", "$main: #333;\n");
    put("scss/site.scss", "@use \"colors\";\nbody { color: colors.$main; a { b: c } }\n");
    startWithProject();
    setOptions("scss/site.scss", {"outputStyle=0", "sourceMapStyle=0"});
    const std::string output = outputOf("/scss/site.scss");
    ASSERT_FALSE(output.empty());

    // Nothing asks for a build here: the new rule can reach the output only if the application
    // notices the save by itself.
    put("scss/site.scss", "@use \"colors\";\nbody { color: colors.$main; .x { margin: 0 } }\n");
    // byHand copies the scss folder as it is at the moment of the call, so it has to run after the
    // save. Called earlier, it would return the CSS of the old text.
    const std::string expected = byHand("scss/site.scss", {"--style=expanded", "--no-source-map"}).first;
    EXPECT_TRUE(waitForFileText(output, expected)) << readFile(output) << "\n---\n" << expected;

    // Built on request as well, without errors.
    CommandResult processed = cli({"process", path("scss/site.scss")}, project_);
    const json report = processed.reply()["result"];
    EXPECT_EQ(report["errorCount"], 0) << processed.out;
    // The source has not changed since the save, so building it on request must give the same
    // bytes as the build the save set off.
    EXPECT_EQ(readFile(output), expected);
}

// A saved stylesheet is read once by the application, to find what it
// imports, and once by the compiler; the build that follows at once does
// not read it again.
TEST_F(PelorinAppSassTest, ASavedFileIsReadOnceByTheApplicationAndOnceByItsCompiler) {
    put("scss/_colors.scss", "$main: #333;\n");
    put("scss/site.scss", "@use \"colors\";\nbody { color: colors.$main; }\n");
    startWithProject();
    const std::string output = outputOf("/scss/site.scss");
    ASSERT_FALSE(output.empty());
    // A first save, built as every save is, and nothing at work after it.
    put("scss/site.scss", "@use \"colors\";\nbody { color: colors.$main; padding: 0; }\n");
    // The padding is new in this save, so finding it shows that the output comes from this save
    // and not from an earlier build.
    ASSERT_TRUE(testing::eventually([&] { return readFile(output).find("padding: 0") != std::string::npos; }))
        << readFile(output);
    // Reads still under way from this first build would otherwise be counted with those of the
    // save measured below.
    ASSERT_EQ(cli({"wait", "--timeout", "60"}, project_).exitCode, 0);

    // IN_NONBLOCK lets the reading loop below end: once the queue is empty, read fails with EAGAIN
    // instead of waiting for another event.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // The watch is on the file and not on its folder, so it follows the inode. The save is seen
    // because it writes into the existing file; a new file renamed over it would leave the watch
    // on the old one. It is added after the first build has settled, so the queue starts with the
    // measured save.
    ASSERT_GE(::inotify_add_watch(watch, path("scss/site.scss").c_str(), IN_OPEN | IN_CLOSE), 0);
    put("scss/site.scss", "@use \"colors\";\nbody { color: colors.$main; margin: 0; }\n");
    ASSERT_TRUE(testing::eventually([&] { return readFile(output).find("margin: 0") != std::string::npos; }))
        << readFile(output);
    // The CSS can be in place while work is still going on. Waiting for the application to be idle
    // puts late reads into the queue before it is emptied, so a surplus read is not missed.
    ASSERT_EQ(cli({"wait", "--timeout", "60"}, project_).exitCode, 0);
    // The opens after the save's own write ends (each open is followed by
    // its close, so that the queue merges no two opens into one).
    int opens = 0;
    // Becomes true at the close of the save's own write, so the open that belongs to the save is
    // not counted. For "open written open closed open closed" the first open comes too early, the
    // other two count, and opens ends at 2.
    bool saved = false;
    std::string events;
    // The bytes are read through inotify_event pointers below, so the buffer needs that type's
    // alignment, which a plain char array does not promise.
    alignas(inotify_event) char buffer[4096];
    // One read can return several events, so the outer loop reads until the queue is empty and the
    // inner one walks through the events of each batch.
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
        for (char* at = buffer; at < buffer + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            if (event->mask & IN_CLOSE_WRITE) saved = true;
            events += (event->mask & IN_OPEN)          ? "open "
                      : (event->mask & IN_CLOSE_WRITE) ? "written "
                                                       : "closed ";
            if ((event->mask & IN_OPEN) && saved) ++opens;
            // An event is followed by len bytes of name, so the step has to include them. For a
            // watch on a file itself there is no name and len is 0.
            at += sizeof(inotify_event) + event->len;
        }
    }
    ::close(watch);
    // Without the close of the save no open would be counted, so this tells a save that went
    // unseen apart from a file that was not read.
    EXPECT_TRUE(saved);
    EXPECT_EQ(opens, 2) << events;
}

// A warm compiler busy with a compile that never ends reads nothing more
// from its socket: when the application is killed outright, it goes too.
TEST_F(PelorinAppSassTest, AKilledApplicationTakesItsBusyWarmCompilerWithIt) {
    // The condition never becomes false, so the compile cannot finish and the compiler is still
    // busy when the application is killed.
    put("scss/loop.scss", "$i: 0;\n@while true { $i: $i + 1; }\n");
    startWithProject();
    // Without --no-wait the command would wait for the result of a compile that has none.
    ASSERT_EQ(cli({"process", "scss/loop.scss", "--no-wait"}, project_).exitCode, 0);
    const pid_t app = app_->pid();
    std::vector<pid_t> compilers;
    ASSERT_TRUE(testing::eventually([&] {
        // The condition is run repeatedly until it holds, so the list starts afresh each time and
        // holds just the children found by the last try.
        compilers.clear();
        // The compiler is recognised by its command line, which /proc gives as the arguments
        // separated by zero bytes. The list has to be taken before the kill, as orphans are given
        // another parent and can no longer be found as children of the application.
        for (pid_t child : testing::childrenOf(app))
            if (readFile("/proc/" + std::to_string(child) + "/cmdline").find("--embedded") !=
                std::string::npos)
                compilers.push_back(child);
        return !compilers.empty();
    })) << "no warm compiler started";

    ::kill(app, SIGKILL);
    for (pid_t compiler : compilers) {
        const bool ended = testing::endsSoon(compiler);
        EXPECT_TRUE(ended) << "the warm compiler " << compiler << " outlived the application";
        // A compiler that outlived the application would go on with its endless loop, using a
        // processor long after the test, so it is ended here once the failure is recorded.
        if (!ended) ::kill(compiler, SIGKILL);
    }
    stop(SIGKILL);
}

// After a kill the project comes back from the data file and is watched
// once the refresh that follows the start has read it; `wait` answers only
// after that, and after the folder's watches are in place, so the first
// save after it is built, with the file's options.
TEST_F(PelorinAppSassTest, TheFirstSaveAfterAKillAndAWaitIsBuiltAsByHand) {
    put("scss/site.scss", "body { a { b: c } }\n");
    startWithProject();
    // These options are set before the kill and not again after it, so the comparison at the end
    // also shows that they were kept.
    setOptions("scss/site.scss", {"outputStyle=0", "sourceMapStyle=0"});
    const std::string output = outputOf("/scss/site.scss");
    ASSERT_FALSE(output.empty());

    // SIGKILL cannot be caught, so the application has no chance to save anything on its way out.
    // The next start finds just what was written while it ran.
    stop(SIGKILL);
    start();
    ASSERT_EQ(cli({"wait", "--timeout", "60"}, project_).exitCode, 0);
    // This is a plain save with no request to build, so it depends on the project being watched
    // again after the restart.
    put("scss/site.scss", "body { .after-kill { margin: 0 } }\n");
    const std::string expected = byHand("scss/site.scss", {"--style=expanded", "--no-source-map"}).first;
    // Makes sure the expected CSS holds the new rule. Otherwise the output left from before the
    // kill might match it and the test would pass without a build.
    ASSERT_NE(expected.find("after-kill"), std::string::npos);
    EXPECT_TRUE(waitForFileText(output, expected)) << readFile(output) << "\n---\n" << cli({"log"}, project_).out;
}

// The refresh after the start comes while a big folder named at the start
// is still being added: it waits for the add instead of being dropped, so
// the project kept from the last run is watched again.
TEST_F(PelorinAppSassTest, AProjectKeptFromTheLastRunIsWatchedWhenAnotherIsAddedAtTheStart) {
    put("scss/site.scss", "body { a { b: c } }\n");
    startWithProject();
    setOptions("scss/site.scss", {"outputStyle=0", "sourceMapStyle=0"});
    const std::string output = outputOf("/scss/site.scss");
    ASSERT_FALSE(output.empty());
    const fs::path big = root_ / "big";
    fs::create_directories(big / "pages");
    // Reading this many files keeps the add going for a while, so that the refresh after the start
    // falls within it.
    for (int i = 0; i < 6000; ++i)
        std::ofstream(big / "pages" / ("p" + std::to_string(i) + ".html")) << "<p>" << i << "</p>\n";

    stop(SIGKILL);
    // The folder is given on the command line of the second start, so it is added while the
    // application is still bringing back the project it kept.
    start({big.string()});
    // Two projects are expected, the one kept from the last run and the big folder. Saving before
    // both are listed would not test the case where the add and the refresh meet.
    waitForReply({"projects"}, [](const json& j) { return j["result"].size() == 2; });
    ASSERT_EQ(cli({"wait", "--timeout", "120"}, project_).exitCode, 0);
    put("scss/site.scss", "body { .kept { margin: 0 } }\n");
    const std::string expected = byHand("scss/site.scss", {"--style=expanded", "--no-source-map"}).first;
    EXPECT_TRUE(waitForFileText(output, expected)) << readFile(output) << "\n---\n" << cli({"log"}, project_).out;
}

// Runs the four combinations of two output styles and two map settings on one project. The
// application keeps running between them, so each round also tests a change from the settings
// before it.
TEST_F(PelorinAppSassTest, EveryOutputStyleAndSourceMapSettingMatchesTheToolByHand) {
    // The partial has a rule of its own besides the variable, so it adds CSS to the output and
    // belongs among the sources of the map, which is checked below.
    put("scss/_colors.scss", "$main: #333;\n.p { margin: 0 auto; }\n");
    put("scss/site.scss", "@use \"colors\";\nbody { color: colors.$main; .x { margin: 0 } }\n");
    startWithProject();
    const std::string output = outputOf("/scss/site.scss");
    ASSERT_FALSE(output.empty());
    // A row pairs the application's settings with the Sass flags that mean the same: outputStyle 0
    // goes with expanded and 3 with compressed, sourceMapStyle 0 with no map and 1 with the flags
    // in `map`.
    struct Case {
        std::vector<std::string> settings;
        std::vector<std::string> byHand;
    };
    // Relative URLs are what makes the maps comparable: the project and the hand folder lie in
    // different places, so absolute paths to the sources would differ even when the compilers
    // agree.
    const std::vector<std::string> map{"--source-map", "--source-map-urls=relative", "--no-embed-sources",
                                       "--no-embed-source-map"};
    // Takes the first list by value, so the flags are added to a copy and `map` can be used for
    // several rows.
    auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const std::vector<Case> cases{
        {{"outputStyle=0", "sourceMapStyle=0"}, {"--style=expanded", "--no-source-map"}},
        {{"outputStyle=3", "sourceMapStyle=0"}, {"--style=compressed", "--no-source-map"}},
        {{"outputStyle=0", "sourceMapStyle=1"}, with({"--style=expanded"}, map)},
        {{"outputStyle=3", "sourceMapStyle=1"}, with({"--style=compressed"}, map)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings[0] + " " + c.settings[1]);
        // The output and its map are removed so that the files read below were written in this
        // round. In the rounds without maps the map has to stay missing, which both sides of the
        // comparison give as an empty string.
        fs::remove(output);
        fs::remove(output + ".map");
        setOptions("scss/site.scss", c.settings);
        // Lets any work set off by the changed options finish before the file is built on request.
        ASSERT_EQ(cli({"wait", "--timeout", "60"}, project_).exitCode, 0);
        CommandResult processed = cli({"process", path("scss/site.scss")}, project_);
        const json reply = processed.reply();
        // Reading a missing key of a const json with [] is undefined behaviour, so a reply without
        // a result has to stop the test here.
        ASSERT_TRUE(reply.is_object() && reply.contains("result")) << processed.out << processed.err;
        EXPECT_EQ(reply["result"]["errorCount"], 0) << processed.out;
        const auto [css, sourceMap] = byHand("scss/site.scss", c.byHand);
        EXPECT_EQ(readFile(output), css);
        EXPECT_EQ(fs::exists(output + ".map") ? readFile(output + ".map") : std::string(), sourceMap);
        // Two equal but useless results would pass the comparisons above, so the rounds with a map
        // also check that it names the partial and that the CSS points to the map.
        if (!sourceMap.empty()) {
            EXPECT_NE(sourceMap.find("\"_colors.scss\""), std::string::npos) << sourceMap;
            EXPECT_NE(css.find("sourceMappingURL=site.css.map"), std::string::npos) << css;
        }
    }
}

// Covers an error that lies in another file than the one being built. The report has to name the
// partial, and the importer's CSS from the last good build has to stay as it was.
TEST_F(PelorinAppSassTest, AnErrorInAPartialNamesThePartialAndLineAndKeepsTheLastGoodCSS) {
    put("scss/_colors.scss", "$main: #333;\n");
    put("scss/site.scss", "@use \"colors\";\nbody { color: colors.$main; }\n");
    startWithProject();
    setOptions("scss/site.scss", {"outputStyle=0", "sourceMapStyle=0"});
    const std::string output = outputOf("/scss/site.scss");
    CommandResult first = cli({"process", path("scss/site.scss")}, project_);
    ASSERT_EQ(first.reply()["result"]["errorCount"], 0) << first.out;
    // The CSS of a build that succeeded is kept here, to compare with the file after the failing
    // build. The check for #333 below makes sure it really holds the partial's colour.
    const std::string good = readFile(output);
    ASSERT_NE(good.find("#333"), std::string::npos) << good;

    put("scss/_colors.scss", "$main: #333;\n$other: ;\n");
    CommandResult processed = cli({"process", path("scss/site.scss")}, project_);
    const json report = processed.reply()["result"];
    EXPECT_GE(report["errorCount"].get<int>(), 1) << processed.out;
    ASSERT_GE(report["problems"].size(), 1u) << processed.out;
    for (const json& problem : report["problems"]) {
        const std::string message = problem["message"].get<std::string>();
        // rfind with position 0 can match only at the very start, so a result of 0 means that the
        // message begins with this text.
        EXPECT_EQ(message.rfind("Dart Sass failed with this error: ", 0), 0u) << message;
        EXPECT_NE(message.find("_colors.scss 2:"), std::string::npos) << message;
    }
    EXPECT_EQ(readFile(output), good);
}

// Sass then Autoprefixer, with the project's browsers list: the same as
// Dart Sass and then postcss with autoprefixer run by hand.
TEST_F(PelorinAppSassTest, AutoprefixerFollowsTheProjectsBrowsersList) {
    put("scss/site.scss", ".a { display: flex; user-select: none; .b { appearance: none; } }\n");
    startWithProject();
    const std::string output = outputOf("/scss/site.scss");
    ASSERT_FALSE(output.empty());
    CommandResult set = cli({"files", "set", path("scss/site.scss"), "--action", "compile", "outputStyle=0",
                             "sourceMapStyle=0", "shouldRunAutoprefixer=1", "cssoStyle=0"},
                            project_);
    ASSERT_EQ(set.exitCode, 0) << set.out << set.err;

    // Gives the expected CSS for one browsers list. What byHand returns is not used; it is called
    // for the file it leaves in the hand folder, which node then reads.
    auto prefixedByHand = [&](const std::string& browsers) {
        byHand("scss/site.scss", {"--style=expanded", "--no-source-map"});
        const std::string compiled = (root_ / "hand/scss/site.css").string();
        ToolRunner::Request request;
        request.executablePath = BundledTools::nodeExecutablePath();
        // With -e there is no script path, so process.argv[1] is already the first argument after
        // "--". The script thus gets the modules folder as 1, the compiled CSS as 2 and the
        // browsers as 3, and the order of the last three arguments has to match.
        request.arguments = {
            "-e",
            "const nm = process.argv[1], fs = require('fs');"
            "const postcss = require(nm + '/postcss'), ap = require(nm + '/autoprefixer');"
            "postcss([ap({overrideBrowserslist: process.argv[3].split(',').map(s => s.trim()), cascade: true})])"
            ".process(fs.readFileSync(process.argv[2], 'utf8'), {from: process.argv[2], map: false})"
            ".then(r => process.stdout.write(r.css));",
            "--", BundledTools::nodeModulesFolderPath(), compiled, browsers};
        const ToolRunner::Result result = ToolRunner::runBlocking(request);
        EXPECT_EQ(result.terminationStatus, 0) << result.standardError;
        return result.standardOutput;
    };
    // Holds the CSS of the round before. It starts empty, so the first comparison just asks for
    // some output, while the second fails if the new browsers list had no effect.
    std::string previous;
    for (const std::string browsers : {"safari 8, ie 11", "chrome 120"}) {
        SCOPED_TRACE(browsers);
        CommandResult changed = cli({"settings", "set", "browserslistString=" + browsers}, project_);
        ASSERT_EQ(changed.exitCode, 0) << changed.out << changed.err;
        ASSERT_EQ(cli({"wait", "--timeout", "60"}, project_).exitCode, 0);
        CommandResult processed = cli({"process", path("scss/site.scss")}, project_);
        const json reply = processed.reply();
        ASSERT_TRUE(reply.is_object() && reply.contains("result")) << processed.out << processed.err;
        EXPECT_EQ(reply["result"]["errorCount"], 0) << processed.out;
        const std::string css = readFile(output);
        EXPECT_EQ(css, prefixedByHand(browsers));
        EXPECT_NE(css, previous);
        previous = css;
    }
    // After the loop `previous` is the CSS for Chrome 120, which needs no prefix for user-select.
    // A prefix here would mean that the older list was still in use.
    EXPECT_EQ(previous.find("-webkit-user-select"), std::string::npos) << previous;
}

// A stylesheet of some size through Sass and then Autoprefixer, with and
// without source maps: the CSS and the map are those of Dart Sass and then
// postcss with autoprefixer run by hand, the second reading what the first
// wrote (its map included).
TEST_F(PelorinAppSassTest, SassThenAutoprefixerWithAndWithoutMapsMatchesBothToolsByHand) {
    // For box(2) the padding is 4px * 2 = 8px and the margin 4px * 3 = 12px. The values come from
    // a file that the parts share, so the maps span several levels of imports.
    put("scss/_vars.scss", "$gap: 4px;\n@mixin box($n) { padding: $gap * $n; margin: $gap * ($n + 1); }\n");
    // Each part gets 150 rules, with its own number in the class names: .p0-0 to .p0-149 in the
    // first, .p3-149 as the last. They hold a nested :hover and a nested class, so one source rule
    // gives several in the CSS.
    for (int p = 0; p < 4; ++p) {
        std::string text = "@use 'vars';\n";
        for (int i = 0; i < 150; ++i)
            text += ".p" + std::to_string(p) + "-" + std::to_string(i) + " { @include vars.box(" +
                    std::to_string(i % 5) + "); user-select: none; &:hover { appearance: none; } .x { width: " +
                    std::to_string(i % 100) + "%; } }\n";
        put("scss/_part" + std::to_string(p) + ".scss", text);
    }
    put("scss/site.scss", "@use 'part0';\n@use 'part1';\n@use 'part2';\n@use 'part3';\n.a { display: flex; }\n");
    // A small stylesheet goes from Sass to Autoprefixer in memory, one too
    // large for that through its staged file.
    put("scss/small.scss", "@use 'vars';\n.s { @include vars.box(2); user-select: none; }\n");
    put("scss/large.scss", "@use 'part0';\n@use 'part1';\n@use 'part2';\n@use 'part3';\n@use 'part4';\n");
    // These 900 rules come on top of the 600 in the four parts above, which makes large.scss the
    // big case. The partial is written after the file that uses it, but before the application
    // starts.
    std::string more = "@use 'vars';\n";
    for (int i = 0; i < 900; ++i)
        more += ".q" + std::to_string(i) + " { @include vars.box(" + std::to_string(i % 5) +
                "); user-select: none; &:hover { appearance: none; } }\n";
    put("scss/_part4.scss", more);
    startWithProject();
    const std::string browsers = "safari 8, ie 11";
    ASSERT_EQ(cli({"settings", "set", "browserslistString=" + browsers}, project_).exitCode, 0);

    const std::vector<std::string> map{"--source-map", "--source-map-urls=relative", "--no-embed-sources",
                                       "--no-embed-source-map"};
    for (const auto& [entry, mapped] : std::vector<std::pair<std::string, bool>>{
             {"site", true}, {"site", false}, {"small", true}, {"small", false}, {"large", true}}) {
        SCOPED_TRACE(entry + (mapped ? " with maps" : " without maps"));
        const std::string output = outputOf("/scss/" + entry + ".scss");
        ASSERT_FALSE(output.empty());
        // The round for site without maps follows the one with maps, and the same goes for small.
        // A map left from the round before would fail the comparison with an empty string below.
        fs::remove(output);
        fs::remove(output + ".map");
        CommandResult set =
            cli({"files", "set", path("scss/" + entry + ".scss"), "--action", "compile", "outputStyle=0",
                 mapped ? "sourceMapStyle=1" : "sourceMapStyle=0", "shouldRunAutoprefixer=1", "cssoStyle=0"},
                project_);
        ASSERT_EQ(set.exitCode, 0) << set.out << set.err;
        ASSERT_EQ(cli({"wait", "--timeout", "60"}, project_).exitCode, 0);
        CommandResult processed = cli({"process", path("scss/" + entry + ".scss")}, project_);
        const json reply = processed.reply();
        ASSERT_TRUE(reply.is_object() && reply.contains("result")) << processed.out << processed.err;
        EXPECT_EQ(reply["result"]["errorCount"], 0) << processed.out;

        std::vector<std::string> sass{"--style=expanded"};
        if (mapped)
            sass.insert(sass.end(), map.begin(), map.end());
        else
            sass.push_back("--no-source-map");
        // Called for the files it leaves in the hand folder: the CSS and, with maps, the .map
        // beside it. The node script below starts from them.
        byHand("scss/" + entry + ".scss", sass);
        const std::string compiled = (root_ / ("hand/scss/" + entry + ".css")).string();
        ToolRunner::Request request;
        request.executablePath = BundledTools::nodeExecutablePath();
        // PostCSS finds the map of Sass through the comment at the end of the CSS and builds its
        // own on top, so the result leads back to the SCSS. The script writes over both files in
        // the hand folder, which from then on hold the final text. Its arguments are the modules
        // folder, the file, the browsers and "map" or "none", as argv 1 to 4.
        request.arguments = {
            "-e",
            "const nm = process.argv[1], fs = require('fs'), file = process.argv[2];"
            "const postcss = require(nm + '/postcss'), ap = require(nm + '/autoprefixer');"
            "postcss([ap({overrideBrowserslist: process.argv[3].split(',').map(s => s.trim()), cascade: true})])"
            ".process(fs.readFileSync(file, 'utf8'), {from: file, to: file,"
            " map: process.argv[4] === 'map' ? {inline: false} : false})"
            ".then(r => { if (r.map) fs.writeFileSync(file + '.map', r.map.toString());"
            " fs.writeFileSync(file, r.css); });",
            "--", BundledTools::nodeModulesFolderPath(), compiled, browsers, mapped ? "map" : "none"};
        const ToolRunner::Result result = ToolRunner::runBlocking(request);
        ASSERT_EQ(result.terminationStatus, 0) << result.standardError;
        const std::string css = readFile(compiled);
        // Shows that Autoprefixer did something in the run by hand. Without it, the comparison
        // could pass with the second step missing on both sides.
        ASSERT_NE(css.find("-webkit-user-select"), std::string::npos);
        EXPECT_EQ(readFile(output), css);
        // Whether a map is expected depends on `mapped` and not on what lies in the hand folder,
        // so a map written by the application in a round without maps fails here.
        EXPECT_EQ(fs::exists(output + ".map") ? readFile(output + ".map") : std::string(),
                  mapped ? readFile(compiled + ".map") : std::string());
    }
}

// A warning of Autoprefixer after Sass names the place as the tools by hand
// do: the Sass source through the map, else the output file, never the
// hidden name the chain writes before the output is put in place.
TEST_F(PelorinAppSassTest, AnAutoprefixerWarningAfterSassNamesTheFileTheToolsByHandName) {
    put("scss/site.scss", ".a { display: flex; }\n.w { color-adjust: exact; }\n");
    startWithProject();
    const std::string output = outputOf("/scss/site.scss");
    ASSERT_FALSE(output.empty());
    const struct {
        const char* sourceMapStyle;
        std::string place;
    } cases[] = {
        {"sourceMapStyle=1", path("scss/site.scss") + ":2:6: "},
        {"sourceMapStyle=0", output + ":6:3: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sourceMapStyle);
        CommandResult set = cli({"files", "set", path("scss/site.scss"), "--action", "compile", "outputStyle=0",
                                 c.sourceMapStyle, "shouldRunAutoprefixer=1", "cssoStyle=0"},
                                project_);
        ASSERT_EQ(set.exitCode, 0) << set.out << set.err;
        ASSERT_EQ(cli({"wait", "--timeout", "60"}, project_).exitCode, 0);
        CommandResult processed = cli({"process", path("scss/site.scss"), "--exactly"}, project_);
        const json reply = processed.reply();
        ASSERT_TRUE(reply.is_object() && reply.contains("result")) << processed.out << processed.err;
        ASSERT_FALSE(reply["result"]["problems"].empty()) << processed.out;
        const std::string message = reply["result"]["problems"][0]["message"].get<std::string>();
        EXPECT_NE(message.find("autoprefixer: " + c.place + "Replace color-adjust to print-color-adjust."),
                  std::string::npos)
            << message;
        EXPECT_EQ(message.find(".pelorin-tmp"), std::string::npos) << message;
    }
}

// A failing entry beside finished ones in a build that stops at its first
// error: the files under way when it failed run their whole chain (Sass,
// then Autoprefixer), and every output the log reports as written is there.
TEST_F(PelorinAppSassTest, AnAbortedBuildKeepsEveryOutputItsLogReports) {
    // The settings are in the project before the application starts, so the first reading already
    // finds them. The browsers list names an old Safari so that user-select gets its -webkit-
    // prefix, which serves below as the sign that Autoprefixer ran.
    json config = {{"settingsFileVersion", "3"},
                   {"creatorBuild", "999999"},
                   {"projectSettings",
                    {{"buildFolderActive", true},
                     {"buildFolderName", "build"},
                     {"abortBuildOnError", true},
                     {"cleanBuild", true},
                     {"gitIgnoreBuildFolder", true},
                     {"browserslistString", "safari 8"}}}};
    put("config.pelorin3", config.dump(2));
    put("scss/_colors.scss", "$main: #333;\n");
    // The broken file stands in the middle of the list, with good entries on both sides that may
    // be under way when it fails.
    const std::vector<std::string> entries{"scss/a.scss", "scss/b.scss", "scss/broken.scss", "scss/c.scss",
                                           "scss/d.scss", "scss/e.scss"};
    for (const std::string& entry : entries)
        put(entry, entry.ends_with("broken.scss")
                       ? "@use \"missing\";\n.x { color: red; }\n"
                       : "@use \"colors\";\n.x { color: colors.$main; user-select: none; }\n");
    startWithProject();
    for (const std::string& entry : entries) setOptions(entry, {"shouldRunAutoprefixer=1", "sourceMapStyle=0"});
    ASSERT_EQ(cli({"wait", "--timeout", "60"}, project_).exitCode, 0);

    CommandResult built = cli({"build", project_.string()}, project_);
    const json report = built.reply()["result"];
    ASSERT_TRUE(report.is_object()) << built.out << built.err;
    EXPECT_EQ(report["timedOut"], false) << built.out;
    EXPECT_GE(report["errorCount"].get<int>(), 1) << built.out;
    // The report's cursor marks the log as it was before this build, so outputs reported by
    // earlier builds are not counted.
    const json log = cli({"log", "--since", std::to_string(report["cursorBefore"].get<std::uint64_t>())}, project_)
                         .reply()["result"]["entries"];
    bool aborted = false;
    std::string abortNote;
    int written = 0;
    for (const json& e : log) {
        if (e.value("title", "") == "Build Aborted") {
            aborted = true;
            abortNote = e.value("message", "");
        }
        // Failed files are left out because they promise no output; the check is about entries
        // that claim success.
        if (e.value("kind", "") != "fileProcessed" || e.value("severity", "") == "error") continue;
        if (!e.contains("outputPath") || !e["outputPath"].is_string()) continue;
        ++written;
        const std::string output = e["outputPath"].get<std::string>();
        EXPECT_TRUE(fs::exists(output)) << output << " is reported written: " << e.dump();
        // A file copied into place after Sass alone would exist but lack the prefix, so existing
        // is not enough.
        EXPECT_TRUE(readFile(output).find("-webkit-user-select") != std::string::npos)
            << output << " went through its whole chain:\n" << readFile(output);
    }
    EXPECT_TRUE(aborted) << log.dump();
    // The note names the file that stopped the build.
    EXPECT_EQ(abortNote, "The build was aborted because \"/scss/broken.scss\" failed.") << log.dump();
    // The checks in the loop say nothing when no entry reaches them, so at least one output has to
    // have been reported.
    EXPECT_GE(written, 1) << log.dump();
    // The first line makes git ignore everything in the build folder, and the second excepts the
    // .gitignore itself. The comparison is exact, with no line break at the end.
    EXPECT_EQ(readFile(project_ / "build/.gitignore"), "*\n!.gitignore");
}

// A partial that leaves its name (renamed, removed, its folder removed)
// has its importers built again at once: the build says what is missing,
// and the last good CSS stays. Each leaves right after the importer's build,
// while the project may still be read again after its new output.
TEST_F(PelorinAppSassTest, APartialLeavingItsNameRebuildsItsImporters) {
    put("scss/site.scss", "@use \"parts/colors\";\nbody { color: colors.$main; }\n");
    startWithProject();
    setOptions("scss/site.scss", {"outputStyle=0", "sourceMapStyle=0"});
    const std::string output = outputOf("/scss/site.scss");
    ASSERT_FALSE(output.empty());
    // One way for the partial to disappear. The lambdas run later, inside the loop, and reach the
    // project folder through the test object.
    struct Case {
        const char* what;
        std::function<void()> leave;
    };
    const std::vector<Case> cases{
        {"renamed", [&] { fs::rename(project_ / "scss/parts/_colors.scss", project_ / "scss/parts/_palette.scss"); }},
        {"removed", [&] { fs::remove(project_ / "scss/parts/_colors.scss"); }},
        {"its folder removed", [&] { fs::remove_all(project_ / "scss/parts"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the round before left, such as the _palette.scss of the rename, so that each
        // round starts from the same folder.
        fs::remove_all(project_ / "scss/parts");
        put("scss/parts/_colors.scss", "$main: #333;\n");
        // Waits until the application lists the new partial. Building or removing it sooner would
        // test a file the project does not know yet.
        ASSERT_TRUE(testing::eventually([&] {
            const json files = cli({"files"}, project_).reply();
            for (const json& f : files["result"]["files"])
                if (f["relativePath"] == "/scss/parts/_colors.scss") return true;
            return false;
        }));
        ASSERT_EQ(cli({"wait", "--timeout", "60"}, project_).exitCode, 0);
        const json built = process("scss/site.scss");
        ASSERT_EQ(built["errorCount"], 0) << built.dump();
        ASSERT_NE(readFile(output).find("#333"), std::string::npos) << readFile(output);
        // Taken after the good build and before the partial leaves. The error entries of earlier
        // rounds name the same input file, so without this cursor they would pass for the new one.
        const std::uint64_t cursor = cli({"log"}, project_).reply()["result"]["newestCursor"].get<std::uint64_t>();

        c.leave();
        // A default json is null, which here means that no failed build has been found yet. The
        // condition below fills it with the matching log entry.
        json failed;
        EXPECT_TRUE(testing::eventually(
            [&] {
                const json entries =
                    cli({"log", "--since", std::to_string(cursor)}, project_).reply()["result"]["entries"];
                for (const json& e : entries)
                    if (e.value("kind", "") == "fileProcessed" && e.value("inputPath", "") == path("scss/site.scss") &&
                        e.value("severity", "") == "error")
                        failed = e;
                return !failed.is_null();
            },
            testing::eventuallyDeadline, std::chrono::milliseconds(100)))
            << "the importer was not built again; the log since: "
            << cli({"log", "--since", std::to_string(cursor)}, project_).out;
        // Sass says that it can't find the stylesheet to import, so the word tells this failure
        // from an unrelated error in the same file.
        EXPECT_NE(failed.value("message", "").find("import"), std::string::npos) << failed.dump();
        EXPECT_NE(readFile(output).find("#333"), std::string::npos) << readFile(output);
    }
}

// The warm tools below the application (the Dart Sass compiler and the
// PostCSS node worker), by the command lines they run.
std::vector<pid_t> warmToolsOf(pid_t app) {
    // Looks through all descendants, not just direct children, so a tool started through another
    // process is found too. A process that ends in the meantime gives an empty command line and is
    // passed over.
    std::vector<pid_t> warm;
    for (pid_t pid : testing::descendantsOf(app)) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        const std::string line = text.str();
        // The lengths are given because a string made from the literal alone would stop at its
        // first zero byte. "--embedded" has 10 characters and its closing zero makes 11; the node
        // arguments are 21 + 1 + 2 + 1 = 25. With the zero included, a longer option that merely
        // starts the same does not match.
        if (line.find(std::string("--embedded\0", 11)) != std::string::npos ||
            line.find(std::string("--input-type=commonjs\0-e\0", 25)) != std::string::npos)
            warm.push_back(pid);
    }
    return warm;
}

// A warm tool left idle for its time ends, giving its memory back; the next
// save starts it again and is built as before.
TEST_F(PelorinAppSassTest, IdleWarmToolsEndAndTheNextSaveStillBuilds) {
    // Has to be set before the application starts, as a process gets its environment at that
    // point. The short time keeps the wait for the tools to end within the test.
    env_["PELORIN_WARM_IDLE_MS"] = "3000";
    put("css/a.scss", ".a { display: flex; color: red }\n");
    startWithProject();
    CommandResult set = cli({"files", "set", path("css/a.scss"), "--action", "compile",
                             "shouldRunAutoprefixer=1", "sourceMapStyle=0"},
                            project_);
    ASSERT_EQ(set.exitCode, 0) << set.out << set.err;
    const pid_t app = app_->pid();
    // The second round starts once the tools of the first are gone, so its build shows that they
    // are started again. The colour differs each time, so old CSS cannot pass for the new.
    for (const char* colour : {"blue", "green"}) {
        SCOPED_TRACE(colour);
        put("css/a.scss", std::string(".a { display: flex; color: ") + colour + " }\n");
        ASSERT_TRUE(testing::eventually([&] {
            const std::string css = readFile(project_ / "css/a.css");
            return css.find(colour) != std::string::npos && css.find("display: flex") != std::string::npos;
        })) << readFile(project_ / "css/a.css");
        // The list has to be taken soon after the build, before the 3 seconds of idle time run
        // out. Two are expected: the Sass compiler and the node worker for Autoprefixer.
        const std::vector<pid_t> warm = warmToolsOf(app);
        EXPECT_EQ(warm.size(), 2u);
        // A process that has ended keeps its folder in /proc until its parent collects it, so this
        // also requires that the ended tools are reaped and not left as zombies.
        EXPECT_TRUE(testing::eventually([&] {
            for (pid_t pid : warm)
                if (fs::exists("/proc/" + std::to_string(pid))) return false;
            return true;
        }));
    }
}

}  // namespace
}  // namespace pelorin
