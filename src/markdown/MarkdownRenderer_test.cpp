/*
 * Checks the renderer at several depths: pandoc arguments and text rewriting as plain string
 * functions, whole compiles on real files, and the service's replies to bad requests. The file
 * tests share a fixture with a temporary folder, which can also put a shell script in pandoc's
 * place through PELORIN_PANDOC; without it, compiles to formats other than the bundle need an
 * installed pandoc. What transclusion and image copying did is mostly read back from text bundles,
 * whose text.md holds the rewritten text as it is. Zip archives are parsed from their bytes, which
 * checks the layout itself.
 */
#include "markdown/MarkdownRenderer.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "markdown/MarkdownService.h"
#include "markdown/ZipWriter.h"
#include "platform/ReadSandbox.h"
#include "platform/testing/IgnoredSignals.h"
#include "platform/testing/TempFolder.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using V = std::vector<std::string>;
using M = MarkdownRenderer;

// A file that cannot be opened reads as an empty string, so a test that a file is absent has to
// ask fs::exists instead.
std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces what the file held. The stream is a temporary that closes at the end of its statement,
// so the text is on disk before the next call reads it or runs it.
void writeAll(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

TEST(MarkdownRendererOptionsTest, EachOptionBitChoosesThePandocExtensionOrWriter) {
    // One option bit, noLabels, turns off three pandoc extensions together, in this order; the
    // arguments are compared as exact strings, so the order counts.
    const std::string noLabels = "-auto_identifiers-mmd_header_identifiers-implicit_header_references";
    struct Case {
        int format;
        std::int64_t options;
        V arguments;
    };
    const std::vector<Case> cases{
        {M::html, 0x20A2, {"--from=markdown_mmd-footnotes" + noLabels + "-mmd_title_block", "--to=html5", "--standalone"}},
        {M::html, M::complete | M::footnotes, {"--from=markdown_mmd", "--to=html5", "--standalone"}},
        {M::html, M::snippet | M::footnotes | M::smartQuotes | M::processHTML,
         {"--from=markdown_mmd+smart+markdown_in_html_blocks", "--to=html5"}},
        {M::html, M::snippet | M::footnotes | M::obfuscateEmail,
         {"--from=markdown_mmd", "--to=html5", "--email-obfuscation=references"}},
        {M::html, 0x121, {"--from=markdown_strict", "--to=html5", "--email-obfuscation=references"}},
        {M::epub, M::complete | M::footnotes, {"--from=markdown_mmd", "--to=epub3"}},
        {M::latex, M::complete | M::footnotes, {"--from=markdown_mmd", "--to=latex", "--standalone"}},
        {M::beamer, M::snippet | M::footnotes, {"--from=markdown_mmd", "--to=beamer"}},
        {M::memoir, M::complete | M::footnotes,
         {"--from=markdown_mmd", "--to=latex", "--variable=documentclass:memoir", "--standalone"}},
        {M::flatOpenDocument, M::complete | M::footnotes, {"--from=markdown_mmd", "--to=opendocument", "--standalone"}},
        {M::openDocument, M::complete | M::footnotes, {"--from=markdown_mmd", "--to=odt"}},
        {M::multiMarkdown, M::snippet | M::footnotes, {"--from=markdown_mmd", "--to=markdown_mmd"}},
        {42, M::snippet | M::footnotes, {"--from=markdown_mmd", "--to=html5"}},
    };
    // Whole vectors are compared, so a missing, extra or reordered argument fails. The format and
    // the option bits are printed to tell which row it was.
    for (const Case& c : cases)
        EXPECT_EQ(M::pandocOptions(c.format, c.options), c.arguments) << c.format << " " << std::hex << c.options;
}

TEST(MarkdownRendererOptionsTest, CriticMarkupIsAcceptedOrRejected) {
    // Holds every kind of change once, plus a comment and an addition that run over a line break.
    // Accepting keeps "new " and drops " gone"; rejecting does the reverse, and the last addition
    // then leaves nothing between "and " and the full stop.
    const std::string text =
        "A {++new ++}line{-- gone--}.\n{~~Old~>New~~} {==marked==}{>>note\nover lines<<} and {++two\nlines++}.";
    EXPECT_EQ(M::resolveCriticMarkup(text, true), "A new line.\nNew marked and two\nlines.");
    EXPECT_EQ(M::resolveCriticMarkup(text, false), "A line gone.\nOld marked and .");
    // An opening mark without its closing one is ordinary text and must come through unchanged.
    EXPECT_EQ(M::resolveCriticMarkup("{++ unclosed", true), "{++ unclosed");
}

TEST(ZipWriterTest, ChecksumsAndLayoutAreWhatZipReadersExpect) {
    // 0xCBF43926 is the published check value of CRC-32 for the digits 1 to 9, so it pins
    // polynomial, bit order and final inversion at once.
    EXPECT_EQ(ZipWriter::crc32("123456789"), 0xCBF43926u);
    EXPECT_EQ(ZipWriter::crc32(""), 0u);
    ZipWriter zip;
    // A folder is an entry whose name ends in a slash and whose data is empty.
    zip.add("b.textbundle/", "");
    zip.add("b.textbundle/text.md", "# Hi\n");
    const std::string archive = zip.archive();
    // Zip numbers are little-endian. Each byte goes through an unsigned type first, because a
    // plain char above 0x7F may be negative and would spread its sign over the upper bits.
    auto u16 = [&](std::size_t at) { return unsigned(std::uint8_t(archive[at])) | unsigned(std::uint8_t(archive[at + 1])) << 8; };
    auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
    // The end record points at the central directory, whose records point
    // at local headers carrying the same names and checksums.
    const std::size_t end = archive.size() - 22;
    // The end record is 22 bytes long when no archive comment follows it, so it must start exactly
    // there. Offset 10 holds the number of entries, offset 16 the start of the central directory.
    ASSERT_EQ(u32(end), 0x06054b50u);
    EXPECT_EQ(u16(end + 10), 2u);
    std::size_t record = u32(end + 16);
    for (const std::string name : {"b.textbundle/", "b.textbundle/text.md"}) {
        // A central record has 46 fixed bytes before the name; the checksum is at 16, the name's
        // length at 28 and the offset of the local header at 42.
        ASSERT_EQ(u32(record), 0x02014b50u);
        EXPECT_EQ(archive.substr(record + 46, u16(record + 28)), name);
        const std::size_t local = u32(record + 42);
        // A local header has 30 fixed bytes before the name, with the checksum at 14, the data
        // size at 18 and the name's length at 26.
        ASSERT_EQ(u32(local), 0x04034b50u);
        EXPECT_EQ(u32(local + 14), u32(record + 16));
        EXPECT_EQ(archive.substr(local + 30, u16(local + 26)), name);
        // The data is taken straight after the name and checksummed as it lies there, which holds
        // only while entries are stored uncompressed and without extra fields.
        const std::string data = archive.substr(local + 30 + name.size(), u32(local + 18));
        EXPECT_EQ(ZipWriter::crc32(data), u32(local + 14));
        // Steps over the fixed part and the name alone: 46 + 13 for the folder, then 46 + 20 for
        // the text, 125 bytes in all.
        record += 46 + u16(record + 28);
    }
    // The central directory must run right up to the end record, with no gap or stray bytes
    // between them.
    EXPECT_EQ(record, end);
}

// Gives each file test its own folder and a way to swap pandoc for a script. Tests that don't call
// fakePandoc use the default program.
class MarkdownRendererFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root = temp_.path();
    }
    // The environment belongs to the whole process, so a script set by one test would otherwise
    // still stand in for pandoc in the next.
    void TearDown() override { ::unsetenv("PELORIN_PANDOC"); }
    // Takes the script's body without its first line. The file has to be made executable after it
    // is written, and a second call in the same test replaces the first script.
    void fakePandoc(const std::string& body) {
        writeAll(root / "pandoc", "#!/bin/sh\n" + body);
        fs::permissions(root / "pandoc", fs::perms::owner_all);
        ::setenv("PELORIN_PANDOC", (root / "pandoc").c_str(), 1);
    }
    // Held as a member so that the folder lasts as long as the test that uses it.
    pelorin::testing::TempFolder temp_;
    fs::path root;
};

TEST_F(MarkdownRendererFilesTest, ATextBundleCarriesTheTextAndItsLocalImages) {
    writeAll(root / "doc/img/dot.png", "PNG");
    // One image that exists beside the text, one on the web and one that is missing: only the
    // first can be packed.
    writeAll(root / "doc/a.md", "# A\n\n![dot](img/dot.png) ![web](http://example.com/x.png) ![gone](no.png)\n");
    const M::Result result = M::compile((root / "doc/a.md").string(), (root / "out/a.textbundle").string(),
                                        M::textBundle, M::complete);
    // The message is evaluated only when the check fails, so a success that carries no messages
    // does not make at(0) throw.
    EXPECT_EQ(result.resultType, 1) << result.messages.at(0);
    // The packed image loses its folder, img/dot.png becoming assets/dot.png, while links that
    // were not packed keep their wording.
    EXPECT_EQ(readAll(root / "out/a.textbundle/text.md"),
              "# A\n\n![dot](assets/dot.png) ![web](http://example.com/x.png) ![gone](no.png)\n");
    EXPECT_EQ(readAll(root / "out/a.textbundle/assets/dot.png"), "PNG");
    EXPECT_NE(readAll(root / "out/a.textbundle/info.json").find("\"version\" : 2"), std::string::npos);

    // Built again over the old bundle: nothing of the old one stays.
    writeAll(root / "doc/a.md", "# B\n");
    ASSERT_EQ(M::compile((root / "doc/a.md").string(), (root / "out/a.textbundle").string(), M::textBundle, 0)
                  .resultType,
              1);
    EXPECT_EQ(readAll(root / "out/a.textbundle/text.md"), "# B\n");
    EXPECT_FALSE(fs::exists(root / "out/a.textbundle/assets/dot.png"));
    // The bundle must be the only entry in the folder, so nothing used while replacing the old one
    // may be left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(root / "out"), fs::directory_iterator()), 1);
}

TEST_F(MarkdownRendererFilesTest, PandocsExitAndMessagesDecideTheResultAndAFailureKeepsTheOldOutput) {
    writeAll(root / "a.md", "# A\n");
    writeAll(root / "out/a.html", "old");
    struct Case {
        std::string pandoc;
        int type;
        std::string message;
        std::string output;
    };
    // The scripts play a silent failure, a failure with a message, and a success that also writes
    // to stderr. The last one loops over its own arguments and writes to the path after
    // "--output=", so the renderer has to pass the output in that joined form. Stderr's final
    // newline is not part of the message.
    for (const Case& c : std::vector<Case>{
             {"exit 3\n", 3, "Compiling failed because an unknown error occurred.", "old"},
             {"echo 'bad input' >&2; exit 1\n", 3, "Compiling failed with this error: bad input", "old"},
             {"for a; do case $a in --output=*) echo new > \"${a#--output=}\";; esac; done; echo careful >&2\n", 2,
              "Compiled successfully, but with warnings: careful", "new\n"},
         }) {
        fakePandoc(c.pandoc);
        const M::Result result = M::compile((root / "a.md").string(), (root / "out/a.html").string(), M::html, 0x20A2);
        EXPECT_EQ(result.resultType, c.type);
        EXPECT_EQ(result.messages, V{c.message});
        // After a failure the old page must still be there; after a success with warnings it must
        // be the new one.
        EXPECT_EQ(readAll(root / "out/a.html"), c.output);
    }
    ::setenv("PELORIN_PANDOC", (root / "none").c_str(), 1);
    const M::Result missing = M::compile((root / "a.md").string(), (root / "out/a.html").string(), M::html, 0);
    EXPECT_EQ(missing.resultType, 3);
    // Only the beginning is compared, because the reason after the colon comes from the system.
    EXPECT_TRUE(missing.messages.at(0).starts_with("Compiling failed because pandoc could not be started: "));
    const M::Result unreadable = M::compile((root / "nothing.md").string(), (root / "out/n.html").string(), M::html, 0);
    EXPECT_EQ(unreadable.resultType, 3);
}

TEST_F(MarkdownRendererFilesTest, PandocStartsWithTheDefaultSIGPIPE) {
    // The service ignores SIGPIPE for its own socket.
    testing::IgnoringSIGPIPE likeTheService;
    writeAll(root / "a.md", "# A\n");
    const fs::path record = root / "signals";
    // pandoc's process itself: what it starts may not read /proc.
    fakePandoc("exec grep SigIgn /proc/self/status > '" + record.string() + "'\n");
    // The result is not looked at; what counts is the record the script leaves. In the SigIgn mask
    // SIGPIPE, signal 13, is bit 12, so an ignored one would show as 0x1000.
    M::compile((root / "a.md").string(), (root / "out/a.html").string(), M::html, 0);
    EXPECT_FALSE(testing::recordShowsSIGPIPEIgnored(record.string()));
}

TEST_F(MarkdownRendererFilesTest, TranscludedFilesAreInsertedWithoutTheirMetadata) {
    // The metadata ends at the first blank line, so only "Intro ..." may be inserted. The inner
    // name has no folder, so it is found only if the search starts from parts, where this file
    // lies.
    writeAll(root / "doc/parts/intro.md", "Title: Ignored\nAuthor: X\n\nIntro {{detail.md}} text.");
    writeAll(root / "doc/parts/detail.md", "DETAIL");
    writeAll(root / "doc/parts/table.html", "<table></table>");
    writeAll(root / "doc/parts/table.tex", "\\begin{tabular}");
    // Names itself: the file is inserted once, and the inner mention stays as written because the
    // file is still being transcluded.
    writeAll(root / "doc/parts/loop.md", "[{{loop.md}}]");
    writeAll(root / "doc/shared/note.md", "NOTE");
    const fs::path folder = root / "doc";
    EXPECT_EQ(M::transclude("A {{parts/intro.md}} B", folder, M::html), "A Intro DETAIL text. B");
    // Spaces inside the braces are ignored, and the star becomes html here but tex for memoir,
    // whose output is LaTeX.
    EXPECT_EQ(M::transclude("{{ parts/table.* }}", folder, M::html), "<table></table>");
    EXPECT_EQ(M::transclude("{{parts/table.*}}", folder, M::memoir), "\\begin{tabular}");
    // For epub neither the .html nor the .tex file may be taken, so the braces stay.
    EXPECT_EQ(M::transclude("{{parts/table.*}}", folder, M::epub), "{{parts/table.*}}");
    EXPECT_EQ(M::transclude("{{missing.md}} {{}}", folder, M::html), "{{missing.md}} {{}}");
    EXPECT_EQ(M::transclude("{{parts/loop.md}}", folder, M::html), "[{{loop.md}}]");
    // The metadata of the outermost text is kept, unlike that of inserted files, and its base is
    // resolved against the given folder.
    EXPECT_EQ(M::transclude("Title: T\nTransclude Base: shared\n\n{{note.md}}", folder, M::html),
              "Title: T\nTransclude Base: shared\n\nNOTE");

    // Through pandoc: the transcluded text is part of the page.
    writeAll(folder / "page.md", "# Page\n\n{{parts/detail.md}}\n");
    const M::Result result =
        M::compile((folder / "page.md").string(), (root / "out/page.html").string(), M::html, M::snippet | M::transclusion);
    EXPECT_EQ(result.resultType, 1) << result.messages.at(0);
    // The snippet option leaves out "--standalone", so the output is the bare fragment and can be
    // compared whole.
    EXPECT_EQ(readAll(root / "out/page.html"), "<h1 id=\"page\">Page</h1>\n<p>DETAIL</p>\n");
}

// Transclusions that fan out (each file taking in the next several times)
// stop at the budget of size or of files with the reason, before pandoc is
// run.
TEST_F(MarkdownRendererFilesTest, TransclusionsThatFanOutStopAtTheBudgetAndSaySo) {
    // Leaves a marker file next to the script, which shows whether pandoc was started at all.
    fakePandoc("echo ran > \"$(dirname \"$0\")/pandoc-ran\"\n");
    struct Case {
        const char* name;
        int levels, times;
        std::string leaf;
        std::string message;
    };
    // Each level multiplies by eight. In the first row 8 * 8 * 8 = 512 leaves of 2 MiB would make
    // 1 GiB, from only 585 files, so the size budget must stop it. In the second the leaves are
    // empty, but 8 to the power of 8 is 16777216 of them, so the count of files must stop it.
    const std::vector<Case> cases{
        {"a text of gigabytes", 3, 8, std::string(std::size_t{2} * 1024 * 1024, 'x'),
         "Compiling failed because the file grew larger than 64 MB with the files it transcludes, which is "
         "more "
         "than Pelorin compiles. Transclude fewer files, or the same files fewer times."},
        {"many empty files", 8, 8, "",
         "Compiling failed because the file transcludes more than 100000 files in all (each transclusion of "
         "a "
         "file counting again), which is more than Pelorin takes in. Transclude fewer files, or the same "
         "files "
         "fewer times."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both rows use the names l0.txt, l1.txt and so on, so the folder is emptied between them.
        fs::remove_all(root / "doc");
        writeAll(root / "doc" / ("l" + std::to_string(c.levels) + ".txt"), c.leaf);
        // File k names file k + 1 eight times, down to the leaf written above; with three levels
        // that is l0, l1 and l2 leading to l3.
        for (int k = 0; k < c.levels; ++k) {
            std::string text;
            for (int i = 0; i < c.times; ++i) text += "{{l" + std::to_string(k + 1) + ".txt}}";
            writeAll(root / "doc" / ("l" + std::to_string(k) + ".txt"), text);
        }
        writeAll(root / "doc/page.md", "Top\n\n{{l0.txt}}\n");
        const M::Result result =
            M::compile((root / "doc/page.md").string(), (root / "out/page.html").string(), M::html,
                       M::snippet | M::transclusion, (root / "doc").string());
        EXPECT_EQ(result.resultType, 3);
        EXPECT_EQ(result.messages, std::vector<std::string>{c.message});
        EXPECT_FALSE(fs::exists(root / "pandoc-ran"));
        EXPECT_FALSE(fs::exists(root / "out/page.html"));
    }
}

// A text from someone else's project may name any file; only files whose
// real path lies inside the project are taken in, and a bundle copies only
// images from inside it.
TEST_F(MarkdownRendererFilesTest, OnlyFilesInsideTheProjectAreTakenIn) {
    const fs::path project = root / "project", outside = root / "outside";
    writeAll(outside / "secret.md", "SECRET");
    writeAll(outside / "secret.png", "SECRETPNG");
    writeAll(project / "doc/inner.md", "INNER");
    writeAll(project / "doc/pic.png", "PNG");
    // The paths through this link and the next look as if they lay inside the project, so
    // comparing the written path would not be enough; the third link stays inside and must still
    // work.
    fs::create_directory_symlink(outside, project / "doc/way-out");
    fs::create_symlink(outside / "secret.md", project / "doc/link.md");
    fs::create_symlink(project / "doc/inner.md", project / "doc/good-link.md");
    struct Case {
        std::string text;
        std::string expected;
    };
    const std::string secret = (outside / "secret.md").string();
    // Only the first two may be replaced. The others reach out by absolute path, by "..", through
    // a linked folder, through a linked file, to a system file, and by a base folder in the
    // metadata.
    for (const Case& c : std::vector<Case>{
             {"{{inner.md}}", "INNER"},
             {"{{good-link.md}}", "INNER"},
             {"{{" + secret + "}}", "{{" + secret + "}}"},
             {"{{../../outside/secret.md}}", "{{../../outside/secret.md}}"},
             {"{{way-out/secret.md}}", "{{way-out/secret.md}}"},
             {"{{link.md}}", "{{link.md}}"},
             {"{{/proc/self/environ}}", "{{/proc/self/environ}}"},
             {"Transclude Base: " + outside.string() + "\n\n{{secret.md}}",
              "Transclude Base: " + outside.string() + "\n\n{{secret.md}}"},
         }) {
        // The search starts in doc but the limit is the project above it. The same text is then
        // compiled, so that compile is held to the limit as well as the bare function.
        EXPECT_EQ(M::transclude(c.text, project / "doc", M::html, project), c.expected) << c.text;
        writeAll(project / "doc/page.md", c.text);
        ASSERT_EQ(M::compile((project / "doc/page.md").string(), (root / "out/page.textbundle").string(),
                             M::textBundle, M::transclusion, project.string())
                      .resultType,
                  1);
        EXPECT_EQ(readAll(root / "out/page.textbundle/text.md"), c.expected) << c.text;
    }

    // The same ways out, tried with images: an absolute path and a linked folder beside one
    // picture that belongs to the project.
    writeAll(project / "doc/page.md", "![a](pic.png) ![b](" + (outside / "secret.png").string() +
                                          ") ![c](way-out/secret.png)");
    ASSERT_EQ(M::compile((project / "doc/page.md").string(), (root / "out/page.textbundle").string(),
                         M::textBundle, 0, project.string())
                  .resultType,
              1);
    EXPECT_EQ(readAll(root / "out/page.textbundle/assets/pic.png"), "PNG");
    // Counting the entries catches an outside picture copied under whatever name.
    EXPECT_EQ(std::distance(fs::directory_iterator(root / "out/page.textbundle/assets"), fs::directory_iterator()),
              1);

    // A request that names no project takes in files from the text's own folder only.
    writeAll(project / "doc/page.md", "{{inner.md}} {{../../outside/secret.md}}");
    // With no project given, the limit is the folder of the text, so the neighbour is inserted and
    // the path upwards is not.
    ASSERT_EQ(M::compile((project / "doc/page.md").string(), (root / "out/page.textbundle").string(),
                         M::textBundle, M::transclusion)
                  .resultType,
              1);
    EXPECT_EQ(readAll(root / "out/page.textbundle/text.md"), "INNER {{../../outside/secret.md}}");
}

// The names and checksums of a zip archive's entries, from its central
// directory.
std::vector<std::pair<std::string, std::uint32_t>> zipEntries(const std::string& zip) {
    // Widened to size_t so that the shift by 16 below cannot overflow.
    const auto u16 = [&](std::size_t at) {
        return static_cast<std::size_t>(static_cast<unsigned char>(zip[at]) |
                                        static_cast<unsigned char>(zip[at + 1]) << 8);
    };
    const auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
    std::vector<std::pair<std::string, std::uint32_t>> names;
    // Searched from the back, since the same four bytes could also turn up inside the data of an
    // entry. Without an end record the list is empty.
    const std::size_t end = zip.rfind(std::string("PK\x05\x06", 4));
    if (end == std::string::npos || end + 22 > zip.size()) return names;
    std::size_t record = u32(end + 16);
    // Bounded by the recorded count and by the archive's size, so a wrong count cannot lead the
    // fixed part of a record past the end.
    for (std::size_t n = u16(end + 10); n > 0 && record + 46 <= zip.size(); --n) {
        names.push_back(
            {zip.substr(record + 46, u16(record + 28)), static_cast<std::uint32_t>(u32(record + 16))});
        // Unlike the archive checked earlier, this one is written by pandoc, so the extra field
        // and the comment of a record are stepped over too.
        record += 46 + u16(record + 28) + u16(record + 30) + u16(record + 32);
    }
    return names;
}

// Books and documents carry the pictures a text shows: pandoc reads only
// those of the project, never one named by absolute path, by ".." or
// through a link that leads out, nor one a metadata field names.
TEST_F(MarkdownRendererFilesTest, BooksAndDocumentsTakeInOnlyThePicturesOfTheProject) {
    // The length is given because the bytes contain zeros, at the first of which a plain C string
    // would end.
    const std::string inside(
        "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00\x01\x08"
        "\x02"
        "\x00\x00\x00\x90\x77\x53\xde\x00\x00\x00\x0c\x49\x44\x41\x54\x78\x9c\x63\x60\x64\x62\x06\x00\x00\x0e"
        "\x00"
        "\x07\xd7\x6f\xe4\x78\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
        69);
    std::string outside = inside;
    // Swaps twelve bytes in place: the picture keeps its length but has other contents, so the two
    // are told apart by checksum and not by size.
    outside.replace(41, 12, "\x63\xe0\xe4\xe4\x04\x00\x00\x3a\x00\x1c\xed\x08", 12);
    const fs::path project = root / "project";
    writeAll(project / "doc/pic.png", inside);
    writeAll(root / "outside/secret.png", outside);
    fs::create_symlink(root / "outside/secret.png", project / "doc/link.png");
    fs::create_directory_symlink(root / "outside", project / "doc/way-out");
    // The metadata names a cover outside the project, and the body names one picture inside and
    // four that lead out: by absolute path, by "..", through a linked file and through a linked
    // folder.
    writeAll(project / "doc/book.md",
             "Title: Book\nCover Image: ../../outside/secret.png\n\n# One\n\n![in](pic.png)\n\n"
             "![abs](" +
                 (root / "outside/secret.png").string() +
                 ")\n\n![up](../../outside/secret.png)\n\n![link](link.png)\n\n"
                 "![folder](way-out/secret.png)\n");
    struct Case {
        int format;
        const char* picturePrefix;  // where the format keeps its pictures
    };
    for (const Case& c : std::vector<Case>{{M::epub, "EPUB/media/"}, {M::openDocument, "Pictures/"}}) {
        SCOPED_TRACE(c.picturePrefix);
        // The names end in .1 and .6, so the kind of document has to follow from the format number
        // and not from the extension.
        const fs::path output = root / "out" / ("book." + std::to_string(c.format));
        const M::Result result = M::compile((project / "doc/book.md").string(), output.string(), c.format,
                                            M::complete, project.string());
        // Where the kernel cannot keep pandoc to the project, pandoc's own
        // sandbox keeps it to its input, and a book cannot be made at all.
        if (result.resultType == 3 && !ReadSandbox::available()) continue;
        // Warnings are accepted here, since the text names pictures that may not be read; only an
        // error ends the test.
        ASSERT_NE(result.resultType, 3) << result.messages.at(0);
        const std::string archive = readAll(output);
        std::vector<std::uint32_t> pictures;  // their checksums
        // The length check skips an entry for the picture folder itself, which has the prefix but
        // no file name.
        for (const auto& [name, crc] : zipEntries(archive))
            if (name.starts_with(c.picturePrefix) && name.size() > std::strlen(c.picturePrefix))
                pictures.push_back(crc);
        // Exactly one picture, byte for byte the inside one: an outside picture, a missing one or
        // a second copy would all change the list.
        EXPECT_EQ(pictures, std::vector<std::uint32_t>{ZipWriter::crc32(inside)}) << result.messages.at(0);
    }
}

// Texts of any size, a single line of megabytes among them, are read
// without running out of stack, and give what short texts give.
TEST_F(MarkdownRendererFilesTest, AHugeSingleLineIsScannedWithoutRunningOutOfStack) {
    // Three megabytes without a line break, enough to exhaust the stack of a matcher that recurses
    // for each character.
    const std::string filler(std::size_t{3} * 1024 * 1024, 'x');
    writeAll(root / "part.md", "PART");
    struct Case {
        std::string text;
        bool accept;
        std::string critic;
    };
    // The long rows cover each mark, closed or cut off; the short ones show the same results at a
    // glance, with two spaces left where a change between them vanishes. In the last row the first
    // mark has no "~>" before its own end and stays; a search running on into the next mark would
    // swallow both and give just "c".
    for (const Case& c : std::vector<Case>{
             {"{++" + filler + "++}", true, filler},
             {"{--" + filler + "--}", true, ""},
             {"{~~" + filler + "~>new~~}", true, "new"},
             {"{~~old~>" + filler + "~~}", false, "old"},
             {"{==" + filler + "==}", false, filler},
             {"{>>" + filler + "<<}", true, ""},
             {"{++" + filler, true, "{++" + filler},
             {"a {++b++} {--c--} {~~d~>e~~} {==f==}{>>g<<} h", true, "a b  e f h"},
             {"a {++b++} {--c--} {~~d~>e~~} {==f==}{>>g<<} h", false, "a  c d f h"},
             {"{~~a~~} {~~b~>c~~}", true, "{~~a~~} c"},
         }) {
        // Only the first 40 characters are printed, so a failure doesn't fill the log with
        // megabytes.
        EXPECT_EQ(M::resolveCriticMarkup(c.text, c.accept), c.critic) << c.text.substr(0, 40);
    }
    for (const std::string& text : {"Title: " + filler + "\n\n{{part.md}}", "{{" + filler + "}} {{part.md}}",
                                    "![" + filler + "](part.md)"}) {
        const std::string done = M::transclude(text, root, M::html);
        // "{{part.md}}" has 11 characters and "PART" has 4, so a replacement shortens the text by
        // 7; the image text has nothing to transclude and keeps its size.
        EXPECT_EQ(done.size(), text.size() - (text.find("{{part.md}}") == std::string::npos ? 0 : 7)) << text.substr(0, 40);
        writeAll(root / "huge.md", text);
        // Takes the same long texts through transclusion, CriticMarkup and the search for images
        // in one go.
        EXPECT_EQ(M::compile((root / "huge.md").string(), (root / "out/huge.textbundle").string(), M::textBundle,
                             M::transclusion | M::critic | M::criticAccept)
                      .resultType,
                  1);
    }
}

TEST(MarkdownServiceTest, MalformedAndUnknownRequestsGetAnErrorReply) {
    // One request for each stage that can fail: the parsing, a missing method, an unknown method,
    // and a field of the wrong type.
    for (const std::string request :
         {"not json", "{}", R"({"method": "paint"})", R"({"method": "compile", "info": {"inputFilePath": 3}})"}) {
        const std::string reply = MarkdownService::handle(request);
        EXPECT_NE(reply.find("\"resultType\":3"), std::string::npos) << request << " -> " << reply;
    }
    // A display request without a text is not answered with an error result but with an empty
    // object.
    EXPECT_EQ(MarkdownService::handle(R"({"method": "renderForUI", "info": {}})"), "{}");
}

}  // namespace
}  // namespace pelorin
