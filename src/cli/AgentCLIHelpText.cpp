/*
 * Builds the whole help that run prints when the help action's word has no entry of its own. The
 * text is put together from a fixed opening up to the COMMANDS heading, the lines commandsSection
 * makes from the command table, and a fixed remainder with the options, the exit codes and the
 * longer notes. Only the middle part follows the table, so a new command shows up there by itself,
 * while an option or exit code has to be written into the text by hand. The result is built on the
 * first call and shared by later ones.
 */
#include "cli/AgentCLIRunner.h"

#include "cli/AgentCLICommandHelp.h"

namespace pelorin {

// The layout is under test, so an edit here can break AgentCLIRunner_test.cpp. The first line, the
// --timeout line and the last exit code line followed by WORTH KNOWING are compared character by
// character, spaces included. Below WORTH KNOWING each line that is not blank starts with two
// spaces and holds at most 106 bytes, and single blank lines separate exactly 35 paragraphs, 22 in
// the first of the two adjoining literals and 13 in the second. Adding, joining or splitting a
// paragraph means changing that number too.
const std::string& AgentCLIRunner::helpText() {
    // A local static is initialised once, on the first call, even when threads race for it, and
    // commandsSection runs then and not during program start, so the order in which other files
    // set up their statics does not matter. The raw literals end only at a parenthesis, two tildes
    // and a quote, which lets the text hold quotes and parentheses unescaped. Line breaks inside
    // them count: the break before OPTIONS follows directly on whatever commandsSection returns.
    // The last two literals are joined by the compiler with nothing in between, so the second
    // starts with its paragraph's own indentation.
    static const std::string text =
        std::string(
            R"~~(pelorin — drive Pelorin from the command line.

USAGE
  pelorin <command> [options]

COMMANDS
)~~") + AgentCLICommandHelp::commandsSection() +
        R"~~(
OPTIONS
  --json                     Print the reply as JSON. The default when output is not a terminal.
  --no-wait                  Return as soon as the work is submitted.
  --timeout <seconds>        How long to wait. Default 600.
  --settle <milliseconds>    Pause before deciding nothing is happening. Default 400.
  --since <cursor>           Report only what happened after this log cursor.
  --project <path>           Restrict to one project.
  --errors-only              Only errors.
  --exactly                  With 'process': compile precisely this file. Rarely right — see below.
  --socket <path>            Talk to a socket other than the usual one.
  --no-launch                Do not start Pelorin if it is not running.
  --language <name>          With 'settings' or 'defaults': which language. Omit for project-wide.
                             'settings apply-output-paths' needs one.
  --extension <ext>          With 'settings': which user-defined language.
  --path <path>              With 'settings set': which project. Defaults to this directory.
  --values <json>            With 'settings set' or 'defaults set': an object, for lists or explicit types.
  --action <name>            With 'files': compile, ignore or copy. Filters a listing; sets one file.
  --output-folder <path>     With 'files set': write this file's output into this folder.
  --output-name <name>       With 'files set': what to call the output. Needs --output-folder.
  --folders                  With 'files': include folders, which are left out by default.
  --shadow-items             With 'files': include files imported from outside the project.
  --limit <n> --offset <n>   With 'files': read a large project a page at a time.
  --clean                    With 'build': empty the Build Folder first, this once.
  --install <lists>          With 'packages': which lists to install from, comma-separated.
  --save-to <lists>          With 'packages': which lists to record in. Empty for none.
  --exact / --no-exact       With 'packages': record the exact version, or a range.
  --package-lock             With 'packages': write package-lock.json. --no-package-lock for not.
  --raise-limits             With 'packages update': allow a breaking version.
  --run-scripts              With 'packages': approve and run the project's npm scripts.
  --run-project-code         With 'process': approve and run the project's code its tools load.
  --address <name>           With 'preview': preferred, bonjour, lan, loopback or localhost.
  --browser <desktop-id>     With 'preview': a browser's desktop entry, e.g. firefox.desktop;
                             one not installed opens the default browser. Omit for Pelorin's choice.
  --page <path>              With 'preview': a path below the preview root.
  --group <name>             With 'move': which group. Omit for the permanent Projects group.
  --name <text>              With 'rename', or with a 'groups' subcommand.
  --kind <name>              With 'collections': hooks, buildSteps, webpPresets or userLanguages.
  --id <id>                  With 'collections': which row, as the listing reports it.
  --type <name>              With 'collections add --kind buildSteps': processItems,
                             processRemainingItems or runScript.
  --position <n>             With 'collections move': where to put it, counting from zero.

EXIT CODES
  0  finished, nothing failed        3  Pelorin is not running
  1  finished, something failed      4  the wait expired
  2  bad arguments                   5  understood and refused

WORTH KNOWING
  A source folder and an output folder, and you write only in the source folder. Never edit, create
  or delete anything in the output folder: it is generated, and a build empties it first. The
  preview server serves the output folder, so a browser shows the compiled result. A new project
  keeps its sources in src and its output in build, mirroring the source folder.

  READ A PROJECT'S SETTINGS BEFORE YOU TOUCH IT, and never assume that layout. 'pelorin settings'
  gives buildFolderActive, buildFolderName and sourceFolderName, 'pelorin files' says where each
  file's output goes, and 'pelorin defaults' says what new projects start from. A per-file choice
  can make one file behave unlike every other file of its kind.

  A project you have just created has an empty output folder, so build it and wait ('pelorin build',
  then 'pelorin wait') before you open a preview; a preview opened first shows an error page.

  Groups are the sidebar's arrangement and have nothing to do with compiling. 'groups add' refuses a
  name already in use, and the other group commands refuse a name two groups share. Only groups the
  user made can be renamed, deleted or moved into; Projects and Frameworks are built in. Frameworks
  cannot be moved. Deleting a group deletes no projects. 'rename' never renames the folder.

  Skipping a folder is not ignoring it. A skipped folder is never indexed, so nothing in it is
  watched or compiled. Use 'pelorin files skip', not 'settings set skippedFoldersString': the
  command waits for the model to settle, writes the list, exports the configuration file and
  refreshes, in that order.

  Editing a file on disk is enough. While a project is switched on, writing a file compiles it;
  'process' asks for it explicitly and 'wait' tells you when the work is done.

  Building is rare. Files compile one at a time as they are saved; build only when many files are
  out of date or the build folder must be made afresh.

  Expect more files to be compiled than you asked for. Saving one file recompiles everything that
  depends on it; compare requestedPaths with compiledPaths in the reply. '--exactly' is not the
  cure.

  Do not work out dependencies yourself. The exception is imports that only execution can resolve:
  name those files and pass '--exactly'.

  Pelorin listens on a Unix socket in ~/.local/share/com.mirrowdale.Pelorin3 (or
  $XDG_DATA_HOME/com.mirrowdale.Pelorin3), and a sandboxed shell may not be allowed to connect to
  it. When told that this process may not reach the socket, do not retry and do not conclude that
  Pelorin is not running: ask for the socket's absolute path to be allowed (for Claude Code,
  sandbox.network.allowUnixSockets in ~/.claude/settings.json, which Pelorin's "Install AI Agent
  Skills" command offers to set; for Codex, a unix_sockets allow entry in a permission profile in
  ~/.codex/config.toml), or run the command from a terminal outside the sandbox.

  BEFORE changing many files at once, such as switching a git branch, either 'pelorin disable
  <path>' or 'pelorin watch pause'. Afterwards refresh the project, then process files or build.
  Switching a project back on refreshes it for you.

  Switch it back on EVEN IF THE WORK IN BETWEEN FAILED. A project left off, or watching left paused,
  is easy to miss, and the next file the person saves silently does not compile.

  You may submit work while other files are compiling, in the same project or another. Only a build
  of that project, or Pelorin re-reading projects from disk, holds a request up.

  Changing a compiling option is copied to every existing file of that language at once. Output
  actions and output path rules are not: the reply lists those languages under outputPathsStale, and
  'settings apply-output-paths' brings them into line, overwriting per-file choices. 'settings
  schema' says which kind a setting is.

  'defaults' is a tier above all of that: the settings a project added later starts with. Changing
  them never touches an existing project.

  'files' is the tier below: one file's own options and output. Setting them marks the choice as the
  user's own, which only 'settings apply-output-paths' undoes.

  Imports are lines in files, not settings: @import in Sass, Less and Stylus, an @import comment in
  Kit, require and import in Javascript and Typescript, and the comments @pelorin-prepend and
  @pelorin-append in Javascript and CoffeeScript. Linking files by dragging one onto another is not
  offered here.

  'check' is Javascript only. Other kinds of file are refused; for them, compiling is the check.

  TypeScript is strict unless you say otherwise. The compiler shipped is TypeScript 7:
  tsNoImplicitAny, tsNoImplicitThis, tsStrictNullChecks, tsStrictFunctionTypes,
  tsStrictBindCallApply, tsStrictPropertyInitialization and tsUseUnknownInCatchVariables start true,
  and each value is passed to the compiler explicitly.

  Read tsConfigFileHandlingType before changing any other TypeScript setting. At 1 the project's
  tsconfig.json decides everything and the other TypeScript settings are ignored.

  Writing a tsconfig.json is often the better approach, and is fully supported. With
  tsConfigFileHandlingType=1 the compiler gets only '-p' and that file, so every option TypeScript
  understands is available.

  Two consequences to expect. Per-file TypeScript settings stop applying, and '-p' compiles every
  file the configuration includes, so the work report is larger than the file you touched. At 0, any
  tsconfig.json is ignored.

)~~"
        R"~~(  moduleResolutionType 5 is Automatic, and is the default. Bundler resolution is refused for the
  node16, node18, node20 and nodenext module types, and node16/nodenext resolution for every other
  module type.

  tsTypesString is a comma list of @types packages to load. A new project starts with it empty, and
  empty loads none, so ambient types (node, jest ...) do not resolve until named; "*" loads every
  @types package. Projects from older versions were migrated to "*".

  A new project does not bundle TypeScript: bundleFormat starts at 0, the compiler writes one file
  per input beside it (or its mirror in the Build Folder), '--output-folder' and '--output-name'
  are refused, and the output-path settings do nothing for TypeScript.

  Set bundleFormat from 1 to 6 (4 is IIFE) and Rollup bundles the compiled file: the single output
  file of such a build may be placed with '--output-folder' and '--output-name'. Bundling is not
  used with tsConfigFileHandlingType=1; such a file fails and says so. Declaration files (.d.ts)
  are set to ignore and never compiled.

  Before leaving bundling off for a website: the compiler keeps import specifiers as written, so
  extensionless imports fail in a browser. The AMD, System and UMD module types, the ES5 target and
  the Node.js and Classic resolutions were removed, and old projects were migrated.

  'packages' takes the project's own npm settings for anything you leave out. Options apply to that
  one run only, and uninstalling must name packages. npm runs no package's scripts (preinstall,
  postinstall, prepare ...) until running the project's scripts is approved on this computer, and the
  log names the packages whose scripts did not run. Read them first: '--run-scripts' approves the
  scripts the project's package.json names then, for later runs too; changed ones are held again.

  A project's own code that its tools load (postcss.config.js, tailwind.config.js, Babel's
  babel.config.js and .babelrc.js, a package a browsers list extends) does not run until running the
  project's code is approved on this computer: the files that need it fail and say what is held.
  Read it first: 'process --run-project-code' approves the code of the files' projects as it is
  then and compiles the files; changed code is held again.

  'build --clean' empties the Build Folder for that build alone and leaves the project's own setting
  as it was.

  'collections' is where rows are made and unmade. ESLint rules, Babel plugins and Uglify flags
  change through 'settings set --group' and cannot be added or removed; hooks, build steps, WebP
  presets and custom extensions can.

  A Hook runs on the files its predicate matches, and a new hook matches every file until it is
  scoped. The list fields matchExtensions, pathContains and pathDoesNotContain (through --values;
  extensions with or without the dot) replace the whole predicate. matchesFormat takes a raw
  predicate format over inputFilename, inputFullPath and inputAbbreviatedPath and cannot be combined
  with the lists; a format that cannot be used is refused.

  A Hook script may launch background processes, but its output is captured only until three seconds
  after the script itself exits; do the real work in the foreground. A hook, or an External Server
  Address, that arrives in a configuration file without approval on this computer is switched off
  and the log says so. Read it first: switching it on here ('collections set --kind hooks --id <id>
  enabled=1', 'settings set alwaysUseExternalServer=1') approves what it holds then. A hook is
  approved for its project only: another clone with the same hook is asked about again.
  Environment variables that arrive the same way (environmentVariableEntries) are not passed to any
  tool until approved, and the log names them; setting them here ('settings set --values
  '{"environmentVariableEntries": [...]}'', the list as it should be) approves that list.

  A build step's position decides when it runs, so moving one changes what a build does. Some steps
  cannot be removed.

  'files' answers from Pelorin's index, not from the disk. Run 'pelorin refresh <path>' when they
  disagree, then ask again.)~~";
    // The reference stays good until the program ends, so callers need no copy. The text stops
    // right after its last sentence, without a line break, because run adds one when printing; a
    // break before the closing delimiter would print an empty line and fail the test. The default
    // of 600 seconds is spelled out in the text and not taken from defaultTimeoutSeconds, so the
    // two have to be changed together.
    return text;
}

} // namespace pelorin
