#pragma once
// Some tools load code that comes with the project: its PostCSS and
// Tailwind configuration files, Babel's JavaScript configuration files, and
// the packages a browsers list "extends". A stranger's project would run
// code of the stranger's choosing at the first save. Like its npm scripts,
// running a project's code is approved per project on this computer (kept
// with the hooks' approvals): the approval is the hash of the code files'
// paths and contents, under a key of the project's own identifier, so that
// a pull that changes them is asked about again. A package of the project's
// node_modules that a step loads (a browsers list's "extends", a Babel
// preset or plug-in, the project's Tailwind and the PostCSS plug-ins its
// configuration names, a Less or Stylus plug-in) is held the same way, and
// its approval covers every file of its folder (PackageFolderDigest), not
// its manifest alone. Until approved, a step that would load them fails its
// file with a message naming them, and the user is asked once per project
// (without a window, the log says so).
// What the approval does not cover: a file that approved code requires in
// turn (a configuration file's helper, a package's dependency installed
// beside it), and the presets and plug-ins a Babel JSON configuration file
// names (its own contents are covered).
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/HookApprovals.h"

namespace pelorin {

class LPFile;

class LPProject;

class ProjectCodeApproval {
public:
    // What of the project runs code when a tool loads it.
    struct Code {
        // Paths relative to the project's folder ("postcss.config.js").
        std::vector<std::string> postCSSFiles;  // PostCSS's and Tailwind's
        std::vector<std::string> babelFiles;
        // Packages the browsers lists extend (the project's setting, its
        // .browserslistrc and its package.json's "browserslist").
        std::vector<std::string> browsersListPackages;
        // The presets and plug-ins the Babel settings name: files of the
        // project (named by a relative path) and packages (found in its
        // node_modules).
        std::vector<std::string> babelCustomFiles;
        std::vector<std::string> babelCustomPackages;
        bool empty() const {
            return postCSSFiles.empty() && babelFiles.empty() && browsersListPackages.empty() &&
                   babelCustomFiles.empty() && babelCustomPackages.empty();
        }
        bool operator==(const Code&) const = default;
    };

    // "projectCode:" and the project's identifier.
    static std::string approvalKey(const std::string& projectUUID);

    // The code in the project's folder `root`, for its browsers list
    // setting and the presets and plug-ins its Babel settings name. Nothing
    // outside `root` is read.
    static Code codeIn(const std::string& root, const std::optional<std::string>& browsersListSetting,
                       const std::vector<std::string>& babelCustomEntries = {});
    static Code codeOf(const LPProject& project);
    // The hash of the code's paths and contents (and of the packages' names
    // and folders); nothing outside `root` is read.
    static std::string approvalHash(const std::string& root, const Code& code);
    // The key and hash approving the project's code as it is now; absent
    // when the project has no identifier or folder, or holds no code.
    static std::optional<std::pair<std::string, std::string>> currentApproval(const LPProject& project);

    // The names of what is held ("postcss.config.js", "browsers list
    // package browserslist-config-x"), joined for a sentence.
    static std::string heldNames(const std::vector<std::string>& files,
                                 const std::vector<std::string>& packages);

    // For a step that would load `files` and `packages` of the project:
    // nothing when none or when the project's code is approved on this
    // computer (the approvals in effect); else the message the file fails
    // with, after asking the user about the project's code once.
    // `ownFiles`: code that one stylesheet names for itself (its Tailwind
    // @plugin and @config files), each approved on its own.
    // `unfollowed`: stylesheets held, each on its own, for an import that
    // cannot be followed (stylesheet, import), told apart in the message.
    static std::optional<std::string> heldMessage(
        const LPProject& project, const std::vector<std::string>& files,
        const std::vector<std::string>& packages, const std::vector<std::string>& ownFiles = {},
        const std::vector<std::pair<std::string, std::string>>& unfollowed = {});

    // The ".babelrc" files (of every kind) that Babel reads, when it may
    // read them, for a file in `folder`: those in the folders from `folder`
    // up to the project's folder `root`, that one left out (codeOf has it);
    // relative to `root`.
    static std::vector<std::string> babelrcFilesBelowRoot(const std::string& root, const std::string& folder);

    // The files a stylesheet's Tailwind @plugin and @config rules name
    // (outside comments), relative to the project's folder `root`: a path
    // from the stylesheet's folder, or for a package in the project's
    // node_modules its manifest. `text`: the stylesheet's CSS, at `path`.
    static std::vector<std::string> stylesheetCodeFiles(const std::string& root, const std::string& path,
                                                        const std::string& text);
    static std::vector<std::string> stylesheetCodeFiles(const std::string& root, const std::string& path);
    // The browsers list configuration browserslist finds for the file at
    // `path` (relative to `root`): the first folder from the file's up to
    // the project's own holding a "browserslist", ".browserslistrc" or a
    // package.json with a "browserslist" field; none above the project.
    // Absent when there is none, or when it is the project's own (codeIn
    // counts that one) or extends nothing.
    static std::optional<std::string> browsersListConfigFor(const std::string& root, const std::string& path);
    // The code a Less or Stylus stylesheet loads as plug-ins ("@plugin" in
    // Less, "use()" in Stylus), in the file and in every file it imports:
    // each plug-in file or package the compiler may load, looked up where
    // it looks (the stylesheet's folder and the "node_modules" folders it is
    // given), relative to `root` (one outside the project begins with "..").
    // It also holds each stylesheet that imports what cannot be worked out
    // before the compiler runs (see stylesheetHold).
    static std::vector<std::string> stylesheetPluginFiles(const std::string& root, const LPFile& file);
    // What holds a Less or Stylus stylesheet: the code it loads (its
    // plug-ins, and with `inlineScripts` the files holding inline
    // JavaScript), and the imports that cannot be followed before the
    // compiler runs (a Less path that takes in a variable set nowhere the
    // stylesheets say, a Stylus import of an expression), each with the
    // stylesheet that holds it; all relative to `root`.
    struct StylesheetHold {
        std::vector<std::string> code;
        std::vector<std::pair<std::string, std::string>> unfollowed;  // stylesheet, import as written
    };
    static StylesheetHold stylesheetHold(const std::string& root, const LPFile& file, bool inlineScripts);
    // The Less files of the project, the file and every file it imports,
    // that hold inline JavaScript (text between backquotes, which the
    // compiler runs when it is allowed to), relative to `root`.
    static std::vector<std::string> lessInlineScriptFiles(const std::string& root, const LPFile& file);
    // The packages of the project's node_modules that a text (a
    // configuration file's) names by a quoted name, by the file that
    // stands for each: its manifest, else its "index.js".
    static std::vector<std::string> packagesNamedIn(const std::string& root, const std::string& text);
    // The packages of the project's node_modules the PostCSS step loads:
    // its Tailwind (with `tailwindMajorVersion` 2 to 4, 0 for none) and
    // those its PostCSS and Tailwind configuration files name.
    static std::vector<std::string> postCSSPackageFiles(const std::string& root, int tailwindMajorVersion);
    // What a file being processed loads of its own: its stylesheet's
    // files, its browsers list configuration, the ".babelrc" files of its
    // folders and the PostCSS step's packages (those approved on their own).
    static std::vector<std::string> ownCodeFiles(const std::string& root, const std::string& path);
    // The key and hash approving one such file as it is now (a browsers
    // list configuration with the packages it extends, a package's file
    // with its package's folder).
    static std::pair<std::string, std::string> ownFileApproval(const std::string& projectUUID,
                                                               const std::string& root,
                                                               const std::string& relative);
    // The preset and plug-in names in a Babel setting's text (comma
    // separated, quotes and blanks around a name dropped).
    static std::vector<std::string> babelCustomEntryNames(const std::optional<std::string>& text);
    // How a Babel preset or plug-in package is named to the user.
    static std::string babelPackageName(const std::string& name);
    // A failure's message when one of `files` (relative to the project's
    // folder) is a link leading out of the project: such a file is never
    // loaded.
    static std::optional<std::string> linkLeadingOut(const std::string& root,
                                                     const std::vector<std::string>& files);
    // A failure's message when the package folder `folder` (relative to
    // the project's folder) cannot be approved (it leads out of the
    // project, a link in it leads out of it, it is too large); `shownAs`
    // names what loads it.
    static std::optional<std::string> packageRefused(const std::string& root, const std::string& folder,
                                                     const std::string& shownAs);
    static std::string heldMessageText(const std::vector<std::string>& files,
                                       const std::vector<std::string>& packages);
    // The message for stylesheets held for imports that cannot be followed.
    static std::string unfollowedMessageText(
        const std::vector<std::pair<std::string, std::string>>& unfollowed);
    // The question's text.
    static std::string alertText(const std::string& projectName, const Code& code);
};

}  // namespace pelorin
