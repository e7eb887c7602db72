/*
 * Works out the texts and flags of the shared Output section from a request alone, keeping nothing
 * between calls. The popup titles, heading, note and lock are filled first, whatever the actions
 * are. Then one of three branches sets the rest: all files ignored, all processed or all copied,
 * or a mixture. The count picks singular or plural wording, and the processing term picks the
 * verbs.
 */
#include "ui/inspectors/SharedOutputSectionState.h"

namespace pelorin {

namespace {

struct Words {
    std::string verb, gerund;
};

Words wordsOf(ProcessingTerm term) {
    switch (term) {
        case ProcessingTerm::compile:
            return {"Compile", "Compiling"};
        case ProcessingTerm::optimize:
            return {"Optimize", "Optimizing"};
        case ProcessingTerm::copy:
            return {"Copy", "Copying"};
        case ProcessingTerm::process:
            // Leaves the switch for the general words below, which also serve a value outside the
            // listed terms.
            break;
    }
    return {"Process", "Processing"};
}

// The flag is true for the compile term alone, so optimize and copy also read as "processing" in
// these paragraphs.
std::string twoParagraphs(const std::string& first, bool compiling) {
    return first + "\n\n" +
           (compiling ? "To see compiling options, change the Output Action, below."
                      : "To see processing options, change the Output Action, below.");
}

std::string ignoredText(bool one, bool compiling) {
    const std::string word = compiling ? "compiled." : "processed.";
    return twoParagraphs(
        one ? "This file is ignored. When it changes, only files that import it will be " + word
            : "These files are ignored. When they change, only files that import them will be " + word,
        compiling);
}

std::string copiedText(bool one, bool compiling) {
    const std::string word = compiling ? "compiling" : "processing";
    return twoParagraphs(
        one ? "This file is set to copy as-is to its output path. No other " + word + " will be done."
            : "These files are set to copy as-is to their output paths. No other " + word + " will be done.",
        compiling);
}

}  // namespace

SharedOutputSectionState SharedOutputSectionState::of(const SharedOutputSectionRequest& r) {
    SharedOutputSectionState s;
    const std::int64_t n = r.filesCount;
    const bool one = n == 1;
    const bool compiling = r.processingTerm == ProcessingTerm::compile;
    const Words words = wordsOf(r.processingTerm);
    // The pronoun turns plural at two, while the other wording is singular at exactly one. A count
    // of 0 therefore gives "Ignore It" under "When These Files Change Or Build:".
    const std::string pronoun = n < 2 ? "It" : "Them";
    const std::string all = one ? words.verb : words.verb + " All";

    s.note = r.outputPathNote;
    // The order has to match popUpTags, {1, 0, 2}: the selected action is a tag, not a position,
    // so action 0 is the second title.
    s.popUpTitles = {"Ignore " + pronoun, words.verb + " " + pronoun,
                     "Copy " + pronoun + " (Without " + words.gerund + ")"};
    s.heading = one ? "When This File Changes Or Builds:" : "When These Files Change Or Build:";
    // Taken from the first file even when several are shown.
    s.lockOn = r.firstFileLocksOutputPath;

    // Ignored files have no output path to show, so subtitle and path keep their defaults and the
    // lock and chooser are hidden.
    if (r.allFilesHaveSameAction && r.firstFileAction == 1) {
        s.placeholderText = ignoredText(one, compiling);
        s.selectedAction = 1;
        s.lockAndChooseVisible = false;
        s.shouldUseOptionsPlaceholderPane = true;
        s.suggestedButtonTitle = all;
        return s;
    }
    // An action other than 0, 1 or 2 falls through to the mixed branch, even when all files share
    // it.
    if (r.allFilesHaveSameAction && (r.firstFileAction == 0 || r.firstFileAction == 2)) {
        const bool copy = r.firstFileAction == 2;
        s.selectedAction = r.firstFileAction;
        s.subtitle = "To This Path:";
        // When the tool decides the path, this return comes before the wording by count and term:
        // the button reads "Process" even for three compiled files, and copied files get no
        // placeholder text.
        if (r.disableOutputPathSelection) {
            s.path = "[Automatic]";
            s.lockAndChooseVisible = false;
            s.shouldUseOptionsPlaceholderPane = false;
            s.suggestedButtonTitle = "Process";
            return s;
        }
        if (one) {
            if (copy) s.placeholderText = copiedText(true, compiling);
            s.shouldUseOptionsPlaceholderPane = copy;
            s.suggestedButtonTitle = copy ? "Copy" : words.verb;
            // The bracketed text replaces a path that is absent; a path that is present is shown
            // unchanged.
            s.path = r.firstFileOutputAbbreviatedPath.value_or("[No Output Path Set]");
        } else {
            if (copy) s.placeholderText = copiedText(false, compiling);
            s.shouldUseOptionsPlaceholderPane = copy;
            s.suggestedButtonTitle = copy ? "Copy All" : words.verb + " All";
            s.path = "[Multiple Values]";
        }
        s.lockAndChooseVisible = true;
        return s;
    }
    // One processed file in the mixture is enough to keep the pane's own options, so the
    // placeholder text is set only when there is none.
    if (!r.atLeastOneFileHasCompileAction)
        s.placeholderText =
            twoParagraphs("These files either copy as-is to their output paths or are ignored.", compiling);
    // No single tag fits files with different actions, so the popup selects nothing.
    s.selectedAction = std::nullopt;
    s.subtitle = "To This Path:";
    s.path = "[Multiple Values]";
    s.lockAndChooseVisible = !r.disableOutputPathSelection;
    s.shouldUseOptionsPlaceholderPane = !r.atLeastOneFileHasCompileAction;
    s.suggestedButtonTitle = all;
    return s;
}

}  // namespace pelorin
