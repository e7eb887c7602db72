/*
 * Tests SharedOutputSectionState::of as a plain mapping from request to section. The first test
 * runs a table of requests against the expected heading, action, path, placeholder and button; the
 * second checks the popup titles on their own. request() builds the common case, and the variants
 * change a field or two before they enter the table. The placeholder texts are written out in
 * full, so a change of wording in the code has to be repeated here.
 */
#include "ui/inspectors/SharedOutputSectionState.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

// Singular wording with the general term: one file and ProcessingTerm::process.
constexpr const char* ignoredCSS =
    "This file is ignored. When it changes, only files that import it will be processed.\n\n"
    "To see processing options, change the Output Action, below.";
// Plural wording with the compile term, which changes both "compiled" and "compiling options".
constexpr const char* ignoredKit =
    "These files are ignored. When they change, only files that import them will be compiled.\n\n"
    "To see compiling options, change the Output Action, below.";
// Used with the optimize term, which has its own verb on the button and in the popup but reads as
// "processing" in this text.
constexpr const char* copiedSVG =
    "This file is set to copy as-is to its output path. No other processing will be done.\n\n"
    "To see processing options, change the Output Action, below.";
// For a mixture without any processed file; the compile term shows in the second paragraph only.
constexpr const char* mixedCompile =
    "These files either copy as-is to their output paths or are ignored.\n\n"
    "To see compiling options, change the Output Action, below.";

// The files share one action by default. The compile flag follows from that action, so it is true
// for action 0 only; a mixture has to clear allFilesHaveSameAction itself.
SharedOutputSectionRequest request(std::int64_t action, ProcessingTerm term, std::int64_t count) {
    SharedOutputSectionRequest r;
    r.firstFileAction = action;
    r.processingTerm = term;
    r.filesCount = count;
    r.firstFileOutputAbbreviatedPath = "/css/site.css";
    r.atLeastOneFileHasCompileAction = action == 0;
    return r;
}

TEST(SharedOutputSectionStateTest, FillsTheSectionForTheFilesShown) {
    struct Case {
        const char* name;
        SharedOutputSectionRequest request;
        std::string heading;
        std::optional<std::int64_t> selected;
        std::string path;
        bool lockAndChoose;
        std::optional<std::string> placeholder;
        bool usePlaceholder;
        std::string button;
    };
    // Starting from action 0 leaves atLeastOneFileHasCompileAction true, so this mixture keeps the
    // pane's own options and expects no placeholder.
    SharedOutputSectionRequest processedAndCopied = request(0, ProcessingTerm::compile, 2);
    processedAndCopied.allFilesHaveSameAction = false;
    // Starting from action 1 leaves that flag false, so the same kind of mixture expects the
    // placeholder text and pane.
    SharedOutputSectionRequest ignoredAndCopied = request(1, ProcessingTerm::compile, 2);
    ignoredAndCopied.allFilesHaveSameAction = false;
    // The request still carries "/css/site.css", which shows that "[Automatic]" wins over a known
    // path, and "Process" over the compile term's verb.
    SharedOutputSectionRequest automatic = request(0, ProcessingTerm::compile, 1);
    automatic.disableOutputPathSelection = true;
    automatic.outputPathNote = "The bundler decides.";
    SharedOutputSectionRequest noPath = request(0, ProcessingTerm::compile, 1);
    // Removes the path that request() fills in, to reach the "[No Output Path Set]" text.
    noPath.firstFileOutputAbbreviatedPath.reset();
    // After the request, each row gives the heading, selected tag, path, lock and chooser
    // visibility, placeholder text, placeholder pane and button. The last row pins down that a
    // count of 0 is treated as several files: plural heading, "[Multiple Values]" and "Process
    // All".
    const std::vector<Case> cases = {
        {"one ignored CSS file", request(1, ProcessingTerm::process, 1),
         "When This File Changes Or Builds:", 1, "", false, ignoredCSS, true, "Process"},
        {"three ignored Kit files", request(1, ProcessingTerm::compile, 3),
         "When These Files Change Or Build:", 1, "", false, ignoredKit, true, "Compile All"},
        {"one copied SVG file", request(2, ProcessingTerm::optimize, 1),
         "When This File Changes Or Builds:", 2, "/css/site.css", true, copiedSVG, true, "Copy"},
        {"one processed file", request(0, ProcessingTerm::compile, 1), "When This File Changes Or Builds:", 0,
         "/css/site.css", true, std::nullopt, false, "Compile"},
        {"one processed file without an output path", noPath, "When This File Changes Or Builds:", 0,
         "[No Output Path Set]", true, std::nullopt, false, "Compile"},
        {"two processed files", request(0, ProcessingTerm::compile, 2), "When These Files Change Or Build:",
         0, "[Multiple Values]", true, std::nullopt, false, "Compile All"},
        {"one processed and one copied", processedAndCopied, "When These Files Change Or Build:",
         std::nullopt, "[Multiple Values]", true, std::nullopt, false, "Compile All"},
        {"one ignored and one copied", ignoredAndCopied, "When These Files Change Or Build:", std::nullopt,
         "[Multiple Values]", true, mixedCompile, true, "Compile All"},
        {"the path chosen by the tool", automatic, "When This File Changes Or Builds:", 0, "[Automatic]",
         false, std::nullopt, false, "Process"},
        {"no files counted", request(0, ProcessingTerm::process, 0), "When These Files Change Or Build:", 0,
         "[Multiple Values]", true, std::nullopt, false, "Process All"},
    };
    for (const Case& c : cases) {
        // Names the row in a failure message, since the rows share the same expectations.
        SCOPED_TRACE(c.name);
        const SharedOutputSectionState s = SharedOutputSectionState::of(c.request);
        EXPECT_EQ(s.heading, c.heading);
        EXPECT_EQ(s.selectedAction, c.selected);
        EXPECT_EQ(s.path, c.path);
        EXPECT_EQ(s.lockAndChooseVisible, c.lockAndChoose);
        // Both sides are optionals: std::nullopt expects that no text was set, which differs from
        // setting a blank one.
        EXPECT_EQ(s.placeholderText, c.placeholder);
        EXPECT_EQ(s.shouldUseOptionsPlaceholderPane, c.usePlaceholder);
        EXPECT_EQ(s.suggestedButtonTitle, c.button);
        // The note has to pass through unchanged in every branch, so it is compared with the
        // request; only the automatic row sets one.
        EXPECT_EQ(s.note, c.request.outputPathNote);
    }
}

TEST(SharedOutputSectionStateTest, PopUpTitlesFollowTheTermAndTheCount) {
    // The parentheses around the expected array keep the commas in its braces from being read as
    // extra macro arguments.
    EXPECT_EQ(SharedOutputSectionState::of(request(0, ProcessingTerm::compile, 3)).popUpTitles,
              (std::array<std::string, 3>{"Ignore Them", "Compile Them", "Copy Them (Without Compiling)"}));
    EXPECT_EQ(SharedOutputSectionState::of(request(0, ProcessingTerm::optimize, 1)).popUpTitles,
              (std::array<std::string, 3>{"Ignore It", "Optimize It", "Copy It (Without Optimizing)"}));
    // Zero files take the singular pronoun, unlike the plural heading expected for the same count
    // above.
    EXPECT_EQ(SharedOutputSectionState::of(request(0, ProcessingTerm::process, 0)).popUpTitles[0],
              "Ignore It");
}

}  // namespace
}  // namespace pelorin
