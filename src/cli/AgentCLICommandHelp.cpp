/*
 * Holds one fixed table describing the commands of the pelorin tool and turns it into help text in
 * two shapes. One lists the forms of all commands in aligned blocks; the other is a single
 * command's page, with its options. Both read the same table, so an edit to an entry shows in
 * each. A caller looks a command up by its word and asks the entry found for its page. Nothing
 * here parses arguments or prints: the text comes back as strings.
 */
#include "cli/AgentCLICommandHelp.h"

#include <algorithm>
#include <cstring>

namespace pelorin {

namespace {

using Form = AgentCLICommandHelp::Form;
using Option = AgentCLICommandHelp::Option;

// The options several commands read, told alike wherever they appear.
const Option kNoWait{"--no-wait", "Return as soon as the work is submitted."};
// The default is plain wording that no code here reads, so it has to be kept in step by hand with
// the wait the commands really use. The "files" entry spells out its own --timeout and --no-wait,
// because there they apply to two forms only; a change here does not reach those.
const Option kTimeout{"--timeout <seconds>", "How long to wait. Default 600."};
const Option kSettle{"--settle <milliseconds>", "Pause before deciding nothing is happening. Default 400."};
const Option kSince{"--since <cursor>", "Report only what happened after this log cursor."};

// The columns a line takes on a terminal: its UTF-8 characters.
std::size_t columns(std::string_view text) {
    // Bytes of the form 10xxxxxx continue a character, so they are skipped and the rest are
    // counted. The "…" in "packages <action> [<pkg>…]" takes three bytes but counts once, giving
    // 26 rather than 28. Each character is taken as one column wide, which suits the table's text
    // but would not suit double-width scripts.
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// "  <left><padding><right>\n", the right-hand text at `column`, or on a
// line of its own there when the left-hand text reaches it.
void row(std::string& out, std::string_view left, std::string_view right, std::size_t column) {
    out += "  ";
    out += left;
    // The 2 is the indent written above, so this is the column the cursor has reached.
    const std::size_t used = 2 + columns(left);
    // The extra 1 keeps at least one space between the two texts. With column 29, a left text of
    // 26 gives 28 + 1 = 29 and stays on the line; one of 27 gives 30 and sends the right text to
    // the next line.
    if (used + 1 > column) {
        out += '\n';
        out.append(column, ' ');
    } else {
        // The test above guarantees that column is greater than used here, so this unsigned
        // subtraction cannot wrap round to a huge count.
        out.append(column - used, ' ');
    }
    // The right-hand text is not folded, however long it is; a line wider than the terminal is
    // left for the terminal to wrap.
    out += right;
    out += '\n';
}

}  // namespace

// The table is built on the first call and never changes afterwards, so references and pointers
// into it stay good until the program's statics are destroyed.
const std::vector<AgentCLICommandHelp>& AgentCLICommandHelp::all() {
    // Each entry gives its word, whether it starts a block, its forms and its options. Order
    // matters: entries print in this order, and a block runs from one marked true to just before
    // the next. When removing or moving an entry marked true, such as "add", pass the mark to its
    // successor, or the rest of its block joins the one before.
    static const std::vector<AgentCLICommandHelp> commands = {
        {"status", true, {{"status", "What Pelorin is doing, and the current log cursor."}}, {}},
        {"projects", false, {{"projects", "Every project and framework."}}, {}},
        {"schema", false, {{"schema", "The whole API, with the notes below at more length."}}, {}},

        {"process",
         true,
         {{"process <path>...", "Compile files, as though they had just been saved."}},
         {{"--exactly", "Compile precisely these files, not what depends on them. Rarely right — see below."},
          {"--run-project-code", "Approve and run the code of the files' projects that their tools load."},
          kNoWait,
          kSettle,
          kTimeout}},
        {"wait",
         false,
         {{"wait", "Wait until nothing is happening."}},
         {{"--project <path>", "Wait for one project only."}, kSince, kSettle, kTimeout}},
        {"log",
         false,
         {{"log", "Read the log from a cursor."}},
         {kSince,
          {"--limit <n>", "At most this many entries. Default 500."},
          {"--project <path>", "Only this project's entries."},
          {"--errors-only", "Only errors."}}},

        {"build",
         true,
         {{"build [<path>] [--clean]", "Build a whole project. Rare — see below."}},
         {{"--clean", "Empty the Build Folder first, this once."}, kNoWait, kTimeout}},
        {"optimize", false, {{"optimize <image>...", "Optimise images in place."}}, {kNoWait, kTimeout}},
        {"check",
         false,
         {{"check <file>...", "Check syntax. Javascript only — see below."}},
         {kNoWait, kTimeout}},
        {"packages",
         false,
         {{"packages <action> [<pkg>…]", "install, forceInstall, uninstall, update or prune."}},
         {{"--path <path>", "Which project. Defaults to this directory."},
          {"--install <lists>", "Which lists to install from, comma-separated."},
          {"--save-to <lists>", "Which lists to record in. Empty for none."},
          {"--exact / --no-exact", "Record the exact version, or a range."},
          {"--package-lock", "Write package-lock.json. --no-package-lock for not."},
          {"--raise-limits", "With 'update': allow a breaking version."},
          {"--run-scripts", "Approve and run the project's npm scripts."},
          kNoWait,
          kTimeout}},
        {"preview",
         false,
         {{"preview", "Open the preview address in a browser."}},
         {{"--project <path>", "Preview this folder's project. Defaults to this directory's."},
          {"--address <name>", "preferred, bonjour, lan, loopback or localhost."},
          {"--browser <desktop-id>",
           "A browser's desktop entry, e.g. firefox.desktop; one not installed opens the default browser. "
           "Omit for Pelorin's choice."},
          {"--page <path>", "A path below the preview root."}}},
        {"refresh",
         false,
         {{"refresh [<path>] [--all]", "Re-read projects from disk."}},
         {{"--all", "Every project, not only this directory's."}, kNoWait, kTimeout}},

        {"add",
         true,
         {{"add <path> [--framework]", "Add a folder as a project."}},
         {{"--framework", "Add it as a framework."}}},
        {"remove", false, {{"remove <path>", "Remove a project."}}, {}},
        {"enable", false, {{"enable <path>", "Switch a project on (and refresh it)."}}, {}},
        {"disable", false, {{"disable <path>", "Switch a project off; Pelorin stops watching it."}}, {}},
        {"watch", false, {{"watch pause | resume", "Stop or resume watching every project."}}, {}},

        {"groups",
         true,
         {{"groups", "Every sidebar group, and what is in each."},
          {"groups add <name>", "Make a group."},
          {"groups remove <name>", "Delete it; its projects go back to Projects."},
          {"groups rename <name> <to>", "Rename it."}},
         {{"--name <text>", "The group, in place of <name>."}}},
        {"move",
         false,
         {{"move <path> --group <name>", "Move a project into a group. Omit --group for Projects."}},
         {{"--group <name>", "Which group. Omit for the permanent Projects group."}}},
        {"rename",
         false,
         {{"rename <path> --name <to>", "Change what Pelorin calls a project, not the folder."}},
         {{"--name <text>", "What to call it."}}},

        {"settings",
         true,
         {{"settings", "Every setting of the project in this folder."},
          {"settings set <key>=<value>...", "Change settings. Whole or nothing."},
          {"settings schema", "What settings exist, and what changing each one does."},
          {"settings apply-output-paths --language <name>",
           "Recalculate that language's output paths for existing files."}},
         {{"--language <name>", "Which language. Omit for project-wide. 'apply-output-paths' needs one."},
          {"--extension <ext>", "With 'set' or 'apply-output-paths': which user-defined language."},
          {"--path <path>", "With 'set': which project. Defaults to this directory."},
          {"--values <json>", "With 'set': an object, for lists or explicit types."}}},

        {"defaults",
         true,
         {{"defaults", "The settings a project added later will start with."},
          {"defaults set <key>=<value>...", "Change them. Affects new projects only."},
          {"defaults schema", "Which of those settings exist."}},
         {{"--language <name>", "Which language. Omit for project-wide."},
          {"--values <json>", "With 'set': an object, for lists or explicit types."}}},

        {"files",
         true,
         {{"files", "Every file Pelorin is watching in this folder's project."},
          {"files settings <file>", "One file's own settings."},
          {"files set <file> <key>=<value>...", "Change one file. Whole or nothing."},
          {"files schema <file>", "What settings that file has."},
          {"files skip <folder>...", "Stop indexing these folders. Not the same as ignoring — see below."},
          {"files unskip <folder>...", "Index them again."}},
         {{"--language <name>", "Only this language's files; with 'schema', that language's settings."},
          {"--action <name>", "compile, ignore or copy. Filters a listing; sets one file."},
          {"--folders", "Include folders, which are left out by default."},
          {"--shadow-items", "Include files imported from outside the project."},
          {"--limit <n>", "With a listing: at most this many files. Default 500."},
          {"--offset <n>", "With a listing: skip this many first, to read a large project a page at a time."},
          {"--output-folder <path>", "With 'set': write this file's output into this folder."},
          {"--output-name <name>", "With 'set': what to call the output. Needs --output-folder."},
          {"--values <json>", "With 'set': an object, for lists or explicit types."},
          {"--no-wait", "With 'skip' or 'unskip': return as soon as the work is submitted."},
          {"--timeout <seconds>", "With 'skip' or 'unskip': how long to wait. Default 600."}}},

        {"collections",
         true,
         {{"collections", "This folder's hooks, build steps, WebP presets, custom extensions."},
          {"collections add --kind <name>", "Make a row. A build step also needs --type."},
          {"collections remove --kind <name>", "Delete a row, by --id."},
          {"collections move --kind buildSteps", "Move a row to --position. Build steps only."},
          {"collections set --kind <name>", "Change a row, by --id. Whole or nothing."},
          {"collections schema", "What a row of each kind holds."}},
         {{"--kind <name>", "hooks, buildSteps, webpPresets or userLanguages."},
          {"--id <id>", "Which row, as the listing reports it."},
          {"--type <name>",
           "With 'add --kind buildSteps': processItems, processRemainingItems or runScript."},
          {"--extension <ext>", "With 'add --kind userLanguages': the file extension."},
          {"--values <json>", "With 'add' or 'set': an object of the row's fields."},
          {"--position <n>", "With 'move': where to put it, counting from zero."}}},
    };
    return commands;
}

// The match is exact and case-sensitive, on the first word alone: "groups" is found, "groups add"
// is not. An unknown or empty word gives null, which the caller must test for. Otherwise the
// pointer is to the table's own entry, and must not be deleted.
const AgentCLICommandHelp* AgentCLICommandHelp::find(std::string_view word) {
    const auto& commands = all();
    auto it = std::find_if(commands.begin(), commands.end(), [&](const auto& c) { return word == c.word; });
    return it == commands.end() ? nullptr : &*it;
}

std::string AgentCLICommandHelp::commandsSection() {
    // Each block's summaries line up: at column 29, or at 39 in a block
    // with a longer form.
    const auto& commands = all();
    std::string out;
    for (auto start = commands.begin(); start != commands.end();) {
        // The search begins one past start, so a block holds at least one entry and the outer loop
        // moves forward. It also means the first entry opens a block whatever its mark says.
        auto end = std::find_if(start + 1, commands.end(), [](const auto& c) { return c.startsBlock; });
        // Forms wider than 36 are left out of the measure, since they would not fit before column
        // 39 either. The 45-column "settings apply-output-paths --language <name>" is one: its
        // summary drops to its own line. If every form in a block were that wide, this would stay
        // 0 and the block would use 29.
        std::size_t widest = 0;
        for (auto it = start; it != end; ++it)
            for (const auto& form : it->forms)
                if (columns(form.synopsis) <= 36) widest = std::max(widest, columns(form.synopsis));
        // Both limits are the column less 3, for the two-space indent and one space of gap, so
        // they must change together with the columns. The block of "build" has a widest form of 26
        // and gets 29; that of "files" has one of 33 and gets 39.
        const std::size_t column = widest <= 26 ? 29 : 39;
        if (start != commands.begin()) out += '\n';
        for (auto it = start; it != end; ++it)
            for (const auto& form : it->forms) row(out, form.synopsis, form.summary, column);
        start = end;
    }
    return out;
}

// Builds the page for this one entry. Unlike the list of all commands, it ends without a newline,
// so the caller supplies one if it is wanted.
std::string AgentCLICommandHelp::text() const {
    // "see below" in the whole help points to its notes.
    auto pointed = [](std::string text) {
        const std::string below = "see below";
        // Only the first match is replaced, which is enough while no text in the table says it
        // twice. The change is made to a copy, so the list of all commands still reads "see
        // below".
        if (auto at = text.find(below); at != std::string::npos)
            text.replace(at, below.size(), "see \"pelorin --help\"");
        return text;
    };
    std::string out = "USAGE\n";
    for (const auto& form : forms) {
        // Only the program's name is put in front, so each synopsis in the table has to begin with
        // the command word itself.
        out += "  pelorin " + std::string(form.synopsis) + "\n";
        out += "      " + pointed(form.summary) + "\n";
    }
    std::size_t column = 29;
    // The column grows to leave two spaces after the longest spelling, so no option here is pushed
    // onto a second line. A spelling of 25 or less keeps 29; one of 30 would move it to 34.
    for (const auto& option : options) column = std::max(column, 2 + columns(option.spelling) + 2);
    // A command with no options, such as "status", gets no heading, rather than one with nothing
    // beneath it.
    if (!options.empty()) {
        out += "\nOPTIONS\n";
        for (const auto& option : options) row(out, option.spelling, pointed(option.text), column);
    }
    // These flags are added to every page here instead of being repeated in each entry's options.
    out +=
        "\nEvery command also takes --json (print the reply as JSON), --socket <path> and --no-launch.\n"
        "\"pelorin --help\" lists every command, with what is worth knowing about them.";
    return out;
}

}  // namespace pelorin
