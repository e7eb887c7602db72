// Black-box tests of files that arrive in a watched project: the real
// application with a temporary HOME, files made from outside, and the
// outputs they get.
#include "app/testing/PelorinAppFixture.h"

namespace pelorin {
namespace {

class PelorinAppNewFilesTest : public PelorinAppProjectTest {
  protected:
    // The output path of each of the files once all are listed.
    std::vector<std::string> outputsOnceListed(const std::vector<std::string>& relatives) {
        std::vector<std::string> outputs(relatives.size());
        waitForReply({"files"}, [&](const json& reply) {
            for (std::size_t i = 0; i < relatives.size(); ++i) {
                outputs[i].clear();
                for (const json& f : reply["result"]["files"])
                    if (f["path"] == path(relatives[i]) && f["outputPath"].is_string())
                        outputs[i] = f["outputPath"].get<std::string>();
                if (outputs[i].empty()) return false;
            }
            return true;
        }, project_);
        return outputs;
    }
};

// "Process new files as soon as they are found" is on for a new project:
// a script and a stylesheet made from the shell are built as they arrive,
// with no build folder, as a save would build them.
TEST_F(PelorinAppNewFilesTest, FilesMadeFromOutsideAreBuiltOnArrival) {
    put("index.html", "<p>hi</p>\n");
    startWithProject();
    put("src/app.ts", "const greeting: string = 'hi';\nconsole.log(greeting);\n");
    put("scss/site.scss", "$c: #333;\nbody { color: $c; }\n");
    const std::vector<std::string> outputs = outputsOnceListed({"src/app.ts", "scss/site.scss"});
    ASSERT_EQ(outputs.size(), 2u);
    EXPECT_TRUE(testing::eventually([&] { return fs::exists(outputs[0]) && fs::exists(outputs[1]); }))
        << outputs[0] << " " << outputs[1] << "\n" << cli({"log"}, project_).out << "\n" << cli({"files"}, project_).out;
    if (fs::exists(outputs[0])) {
        EXPECT_NE(readFile(outputs[0]).find("console.log(greeting)"), std::string::npos);
    }
    if (fs::exists(outputs[1])) {
        EXPECT_NE(readFile(outputs[1]).find("#333"), std::string::npos);
    }
}

// With the setting off, a new file waits for its first save.
TEST_F(PelorinAppNewFilesTest, WithTheSettingOffANewFileWaitsForItsSave) {
    put("index.html", "<p>hi</p>\n");
    startWithProject();
    CommandResult set = cli({"settings", "set", "autoBuildNewItems=false"}, project_);
    ASSERT_EQ(set.exitCode, 0) << set.out << set.err;
    put("scss/site.scss", "body { color: red; }\n");
    const std::string output = outputsOnceListed({"scss/site.scss"}).front();
    ASSERT_EQ(cli({"wait", "--timeout", "60"}, project_).exitCode, 0);
    EXPECT_FALSE(fs::exists(output));
    put("scss/site.scss", "body { color: blue; }\n");
    EXPECT_TRUE(testing::eventually([&] { return fs::exists(output) && readFile(output).find("blue") != std::string::npos; }));
}

// A file processed the moment it is made is processed once the folder
// watch has added it, not refused as unknown; a path with no file, or a
// file the index passes over, is still refused, and soon.
TEST_F(PelorinAppNewFilesTest, AFileProcessedAsSoonAsItIsMadeIsProcessed) {
    put("index.html", "<p>hi</p>\n");
    startWithProject();
    CommandResult set = cli({"settings", "set", "autoBuildNewItems=false"}, project_);
    ASSERT_EQ(set.exitCode, 0) << set.out << set.err;
    ASSERT_EQ(cli({"wait", "--timeout", "60"}, project_).exitCode, 0);

    put("scss/fresh.scss", "body { color: teal; }\n");
    CommandResult processed = cli({"process", path("scss/fresh.scss")}, project_);
    ASSERT_EQ(processed.exitCode, 0) << processed.out << processed.err;
    EXPECT_EQ(processed.reply()["result"]["errorCount"], 0) << processed.out;
    EXPECT_NE(readFile(project_ / "scss/fresh.css").find("teal"), std::string::npos);

    const auto start = std::chrono::steady_clock::now();
    put("node_modules/.cache/skipped.scss", "body { color: red; }\n");
    for (const std::string& relative :
         {std::string("scss/missing.scss"), std::string("node_modules/.cache/skipped.scss")}) {
        CommandResult refused = cli({"process", path(relative)}, project_);
        EXPECT_NE(refused.exitCode, 0) << relative;
        EXPECT_NE((refused.out + refused.err).find("noFileAtPath"), std::string::npos)
            << refused.out << refused.err;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

// A file or folder that an import names, renamed away and then back (or
// its new copy renamed into the name): the importer is built again with
// it as soon as the name is back, not at some later save, for a Sass
// partial, a folder of partials and a Stylus file.
TEST_F(PelorinAppNewFilesTest, AnImportedNameThatComesBackByARenameRebuildsItsImporter) {
    struct Case {
        const char* entry;
        const char* entryText;
        const char* imported;  // the file the entry imports
        const char* renamed;   // what is renamed away and back
        const char* away;      // its name meanwhile
        const char* before;    // the imported file's text before, and after it comes back
        const char* after;
    } cases[] = {
        {"scss/site.scss", "@import \"alert\";\n", "scss/_alert.scss", "scss/_alert.scss",
         "scss/_alert-x.scss", ".alert { width: 1px; }\n", ".alert { width: 2px; }\n"},
        {"mix/site.scss", "@import \"mixins/m\";\n", "mix/mixins/_m.scss", "mix/mixins", "mix/mixins-x",
         ".m { width: 1px; }\n", ".m { width: 2px; }\n"},
        {"styl/site.styl", "@import 'vars'\n.a\n  width w\n", "styl/vars.styl", "styl/vars.styl",
         "styl/vars-x.styl", "w = 1px\n", "w = 2px\n"},
    };
    put("index.html", "<p>hi</p>\n");
    for (const Case& c : cases) {
        put(c.entry, c.entryText);
        put(c.imported, c.before);
    }
    startWithProject();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.renamed);
        setOptions(c.entry, {});
        const std::string output = outputOf(std::string("/") + c.entry);
        ASSERT_EQ(process(c.entry)["errorCount"], 0);
        ASSERT_NE(readFile(output).find("width: 1px"), std::string::npos) << readFile(output);

        fs::rename(project_ / c.renamed, project_ / c.away);
        // The importer's build fails meanwhile, and the wait says so.
        cli({"wait", "--timeout", "60"}, project_);
        // Edited while away, under its other name.
        const fs::path inside = fs::path(c.imported).lexically_relative(c.renamed);
        put((inside == "." ? fs::path(c.away) : fs::path(c.away) / inside).string(), c.after);
        cli({"wait", "--timeout", "60"}, project_);
        EXPECT_EQ(readFile(output).find("width: 2px"), std::string::npos) << readFile(output);

        fs::rename(project_ / c.away, project_ / c.renamed);
        EXPECT_TRUE(testing::eventually([&] {
            return readFile(output).find("width: 2px") != std::string::npos;
        })) << readFile(output)
            << "\n"
            << cli({"log"}, project_).out;
    }
}

}  // namespace
}  // namespace pelorin
