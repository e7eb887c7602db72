// Black-box tests of what the application says about files and where their
// outputs go: files found on disk are listed as present, an output folder
// set through the client is kept, a configuration file from elsewhere cannot
// send outputs out of the project, and a row that would not be kept is
// refused when it is asked for.
#include "app/testing/PelorinAppFixture.h"

namespace pelorin {
namespace {

// The helpers build on each other: file() looks up one row in what filesOnceIndexed() returns, and
// that polls until the site is indexed. text() starts the client itself, so a test can check the
// printed form instead of parsed JSON.
class PelorinAppValidityTest : public PelorinAppTest {
protected:
    // The client's own text, as a person reads it.
    CommandResult text(std::vector<std::string> arguments) {
        ProcessOptions o;
        o.executable = kClientProgram.string();
        o.arguments = std::move(arguments);
        o.environment = env_;
        o.workingDirectory = site_.string();
        o.timeout = std::chrono::seconds(60);
        ProcessResult r = Process::runSync(o);
        return {r.terminationStatus, r.standardOutput, r.standardError};
    }

    json filesOnceIndexed(const std::vector<std::string>& arguments = {"files"}) {
        // The result is ignored on purpose: the poll on the next line decides when indexing is far
        // enough, at seven files or more.
        cli({"wait", "--timeout", "30"});
        // The predicate reads the reply's total, so the arguments must form a files command. Only
        // the result member is handed back.
        return waitForReply(arguments, [](const json& j) { return j["result"]["total"] >= 7; })["result"];
    }

    json file(const fs::path& path) {
        // The high limit keeps the wanted row from being cut off the listing.
        const json listing = filesOnceIndexed({"files", "--limit", "1000"});
        // Paths are compared as plain strings, so callers must spell them as the application does,
        // with no dot segments.
        for (const json& f : listing["files"])
            if (f["path"] == path.string()) return f;
        // A fatal assertion cannot be used in a function that returns a value. The failure is
        // recorded and an empty object returned, so fields looked up in it come out null.
        ADD_FAILURE() << "not listed: " << path << " in " << listing.dump();
        return json::object();
    }
};

TEST_F(PelorinAppValidityTest, FilesFoundOnDiskAreListedAsPresent) {
    startWithSite();
    json listing = filesOnceIndexed({"files", "--folders"});
    // Fatal, because the loop below would pass without checking anything on an empty listing.
    ASSERT_GE(listing["files"].size(), 7u);
    for (const json& f : listing["files"]) EXPECT_EQ(f["exists"], true) << f.dump();

    CommandResult shown = text({"files"});
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_NE(shown.out.find("main.scss"), std::string::npos) << shown.out;
    EXPECT_EQ(shown.out.find("MISSING"), std::string::npos) << shown.out;
}

TEST_F(PelorinAppValidityTest, AnOutputFolderSetThroughTheClientIsKept) {
    startWithSite();
    const fs::path source = site_ / "scss/main.scss";
    filesOnceIndexed();
    // The cases run in order on the same source, and each starts from what the last one left. The
    // second folder reduces to public/styles, and the star in the name becomes main, giving
    // public/styles/main.css. The third is refused, so it expects the second case's output again;
    // reordering the rows breaks that.
    struct Case {
        fs::path folder;
        fs::path output;
        bool outside;  // refused: nothing here could confirm it
    } cases[] = {
        {site_ / "css", site_ / "css/main.css", false},
        {site_ / "css/../public/./styles", site_ / "public/styles/main.css", false},
        {root_ / "elsewhere", site_ / "public/styles/main.css", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        CommandResult set = cli({"files", "set", source.string(), "--output-folder", c.folder.string(),
                                 "--output-name", "*.css"});
        if (c.outside) {
            EXPECT_NE(set.exitCode, 0) << set.out;
        } else {
            ASSERT_EQ(set.exitCode, 0) << set.err << set.out;
            json answered = set.reply()["result"]["file"];
            EXPECT_EQ(answered["outputPath"], c.output.string());
            EXPECT_EQ(answered["outputPathIsChosen"], true);
            EXPECT_EQ(answered["outputIsOutsideProject"], false);
        }
        // Read back through a separate listing, after a refusal too, so an answer that was never
        // stored does not pass.
        json listed = file(source);
        EXPECT_EQ(listed["outputPath"], c.output.string());
        EXPECT_EQ(listed["outputIsOutsideProject"], false);
    }
    // The refused folder must not have reached the configuration file either.
    EXPECT_EQ(readFile(configFile()).find("elsewhere"), std::string::npos);

    // main.scss now writes written.css: what written.css does is main.scss's
    // to decide, so setting its action is refused, not answered as done.
    const fs::path written = site_ / "written.css";
    ASSERT_EQ(cli({"files", "set", source.string(), "--output-folder", site_.string(), "--output-name",
                   "written.css"})
                  .exitCode,
              0);
    cli({"process", "--exactly", source.string()});
    waitForReply({"files", "--limit", "1000"}, [&](const json& j) {
        for (const json& f : j["result"]["files"])
            if (f["path"] == written.string()) return true;
        return false;
    });
    // Taken first so that the request asks for a real change: copy becomes ignore, and anything
    // else becomes copy. A request for the current value would prove nothing.
    const std::string before = file(written)["outputAction"];
    int status = 0;
    // Sent straight over HTTP, since the test needs the status code and the error message.
    json reply = curl("POST", "/v1/files/set",
                      json{{"path", written.string()}, {"outputAction", before == "copy" ? "ignore" : "copy"}}.dump(),
                      &status);
    EXPECT_EQ(status, 422) << reply.dump();
    EXPECT_NE(reply["error"]["message"].get<std::string>().find("main.scss"), std::string::npos) << reply.dump();
    EXPECT_EQ(file(written)["outputAction"], before);
}

TEST_F(PelorinAppValidityTest, AConfigurationFileCannotSendOutputsOutOfTheProject) {
    startWithSite();
    filesOnceIndexed();
    // The configuration is read, edited and written back whole, so the application should be idle
    // first; a save of its own in between would be overwritten.
    cli({"wait", "--timeout", "30"});
    const fs::path elsewhere = root_ / "elsewhere/extra.js";
    json config = json::parse(readFile(configFile()));
    config["projectSettings"]["buildFolderName"] = "../../outside";
    config["projectSettings"]["buildFolderActive"] = true;
    config["files"]["/plain.css"]["oAP"] = "/../../escape.css";
    config["files"]["/plain.css"]["oF"] = 0;
    // Dropping "./" and "site/.." leaves /css/main.css, which is expected further down beneath the
    // build folder that was kept.
    config["files"]["/scss/main.scss"]["oAP"] = "/css/./site/../main.css";
    config["files"]["/scss/main.scss"]["oF"] = 2;
    config["files"]["/js/extra.js"]["oAP"] = elsewhere.string();  // chosen by hand on that computer
    config["files"]["/js/extra.js"]["oF"] = 6;
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // polling starts.
    std::ofstream(configFile()) << config.dump(2);
    // The build folder leading out is ignored, with a line in the log.
    waitForReply({"log"}, [](const json& j) {
        // Finding this entry shows the edited file has been read. Without it, the checks below
        // could pass against the old state.
        for (const json& e : j["result"]["entries"])
            if (e.value("message", "").find("\"../../outside\" in the configuration file") !=
                std::string::npos)
                return true;
        return false;
    });
    cli({"wait", "--timeout", "30"});
    const json kept = cli({"settings"}).reply()["result"]["project"]["buildFolderName"];
    // Fatal, because the value is converted to a string further down and that would throw for
    // another type.
    ASSERT_TRUE(kept.is_string());
    EXPECT_NE(kept, "../../outside");

    json listing = filesOnceIndexed({"files", "--folders", "--limit", "1000"});
    // The trailing slash keeps a sibling folder whose name merely begins with the site's name from
    // counting as inside.
    const std::string inside = site_.string() + "/";
    int withOutput = 0;
    for (const json& f : listing["files"]) {
        if (!f.contains("outputPath")) continue;
        ++withOutput;
        const std::string out = f["outputPath"];
        SCOPED_TRACE(f.dump());
        // The prefix test below relies on this: a path such as site/../escape.css begins with the
        // site's folder and still leads out of it.
        EXPECT_EQ(fs::path(out).lexically_normal().string(), out);
        const bool isInside = out.rfind(inside, 0) == 0;
        EXPECT_EQ(f["outputIsOutsideProject"], !isInside);
        EXPECT_TRUE(isInside || out == elsewhere.string());
    }
    // Rows without an output are skipped above, so this makes sure the loop checked something.
    EXPECT_GT(withOutput, 0);
    // Inside the build folder the project kept.
    EXPECT_EQ(file(site_ / "scss/main.scss")["outputPath"],
              (site_ / kept.get<std::string>() / "css/main.css").string());
    json chosen = file(site_ / "js/extra.js");
    EXPECT_EQ(chosen["outputPath"], elsewhere.string());
    EXPECT_EQ(chosen["outputIsOutsideProject"], true);
}

TEST_F(PelorinAppValidityTest, AUserLanguageThatWouldNotBeKeptIsRefused) {
    startWithSite();
    filesOnceIndexed();
    auto languages = [&] {
        json rows = cli({"collections", "--kind", "userLanguages"}).reply()["result"]["collections"]["userLanguages"];
        std::vector<std::string> ids;
        for (const json& r : rows) ids.push_back(r["id"]);
        return ids;
    };
    // Compared after the loop, so the refused rows must leave the file's contents identical.
    const std::string before = readFile(configFile());
    // ".SCSS" covers the leading dot and upper case: neither may get an extension past the
    // refusal.
    for (const char* extension : {"scss", ".SCSS", "js", "md", "png", "pelorin3"}) {
        CommandResult r = cli({"collections", "add", "--kind", "userLanguages", "--extension", extension});
        EXPECT_EQ(r.exitCode, 5) << extension << r.out << r.err;
        EXPECT_NE((r.out + r.err).find("would not be kept"), std::string::npos) << r.out << r.err;
    }
    EXPECT_TRUE(languages().empty());
    EXPECT_EQ(readFile(configFile()), before);

    CommandResult kept = cli({"collections", "add", "--kind", "userLanguages", "--extension", ".twig"});
    ASSERT_EQ(kept.exitCode, 0) << kept.out << kept.err;
    // The refresh and wait come before the read, so the row must survive them and not just be
    // accepted. Its id is the extension without the dot.
    ASSERT_EQ(cli({"refresh"}).exitCode, 0);
    cli({"wait", "--timeout", "30"});
    EXPECT_EQ(languages(), std::vector<std::string>{"twig"});
}

TEST_F(PelorinAppValidityTest, AFrameworkFolderGetsNoConfigurationFile) {
    // Started without the site, so the framework folder is the one project and the count and index
    // below hold.
    start();
    const fs::path kit = root_ / "kit";
    fs::create_directories(kit / "scss");
    std::ofstream(kit / "scss/_mixins.scss") << "@mixin x { color: red; }\n";
    CommandResult added = cli({"add", kit.string(), "--framework"});
    ASSERT_EQ(added.exitCode, 0) << added.err << added.out;
    waitForReply({"projects"}, [](const json& j) { return j["result"].size() == 1; });
    cli({"wait", "--timeout", "30"});
    // Gives the application another pass over the folder, in which it could still write a
    // configuration file.
    ASSERT_EQ(cli({"refresh", kit.string()}).exitCode, 0);
    cli({"wait", "--timeout", "30"});
    EXPECT_EQ(cli({"projects"}).reply()["result"][0]["isFramework"], true);
    // Both the plain and the dotted file name are checked.
    EXPECT_FALSE(fs::exists(kit / "config.pelorin3"));
    EXPECT_FALSE(fs::exists(kit / ".config.pelorin3"));
}

}  // namespace
}  // namespace pelorin
