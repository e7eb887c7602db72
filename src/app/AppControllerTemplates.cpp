// The application controller's side of framework installs and of new
// projects made from the starter kits in the engines folder.
#include <algorithm>
#include <filesystem>

#include "app/AppController.h"

#include "indexing/ProjectPaths.h"
#include "model/Entities.h"
#include "model/ModelBatchQueue.h"
#include "model/ModelContexts.h"
#include "model/ModelController.h"
#include "model/ModelLookups.h"
#include "model/ProjectEdits.h"
#include "pipeline/Build.h"
#include "pipeline/BundledTools.h"
#include "pipeline/Compiler.h"
#include "pipeline/CopyEngine.h"
#include "pipeline/OutputPlacement.h"
#include "platform/AlertService.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/store/ObjectContext.h"

namespace pelorin {

namespace {

namespace fs = std::filesystem;

// Gives the absolute path with "." and ".." resolved as text, without following links or asking
// whether the path exists. When the absolute form cannot be had, the path as given is tidied
// instead. lexically_normal() keeps a trailing slash, so it is cut off, except from "/" itself:
// started in "/home/me", "site/../kit/" becomes "/home/me/kit".
std::string normalised(const std::string& path) {
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    std::string text = (ec ? fs::path(path) : absolute).lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

// A starter kit copied from the engines folder. Foundation has no entry, as its project begins
// with just a created folder. The notification goes to the model queue with the new folder, and
// templateProjectAdded() tells the kits apart by it.
struct TemplateKind {
    std::string name;        // as the messages say it
    std::string folder;      // in the engines folder
    std::string notification;
};

}  // namespace

// Returns 0 when the compiler's install method answers true and 1 otherwise; a refusal made here
// is logged first. The checks go from the project to its root to the destination, so the compiler
// gets a destination inside the project. susyVersion counts for "susy" alone.
int AppController::installSassLibrary(const std::string& library, const std::string& projectPath,
                                      const std::string& folder, SusyVersion susyVersion) {
    LPProject* project = ModelLookups::projectContaining(normalised(projectPath), false,
                                                         modelController_->contexts().mainContext())
                             .project;
    if (!project) {
        logAppMessage("Installation Failed", "There is no project at " + projectPath + ", so nothing was installed.", "",
                      LPCompilerResultType::error);
        return 1;
    }
    // A relative folder is the project's: the application itself works
    // from the root folder.
    const std::optional<std::string> root = ModelLookups::rootPath(project);
    const bool relative = !folder.empty() && folder.front() != '/';
    if (relative && !root) {
        logAppMessage("Installation Failed",
                      "The project has no folder to find " + folder + " in, so nothing was installed.",
                      project->displayValue().value_or(""), LPCompilerResultType::error);
        return 1;
    }
    // With the root "/home/me/site", the folder "lib/scss" gives "/home/me/site/lib/scss".
    // "../other" gives "/home/me/other", which the check below refuses.
    const std::string destination = normalised(relative ? *root + "/" + folder : folder);
    // Scripts name any folder: the files go only inside the project (its
    // links followed), as every other write of a build does.
    const std::optional<std::string> realRoot = root ? OutputPlacement::realPath(*root) : std::nullopt;
    const std::optional<std::string> realDestination = OutputPlacement::realPath(destination);
    // Both sides are compared with their links resolved, so a link in the project that leads
    // elsewhere is refused although its text looks inside. The root folder itself is accepted. A
    // project without a root is refused here too, which covers an absolute folder that passed the
    // first check.
    if (!realRoot || !realDestination || !ProjectPaths::isInsideOrEqual(*realDestination, *realRoot)) {
        logAppMessage("Installation Failed",
                      "The folder " + folder + " lies outside the project" + (root ? " at " + *root : std::string()) +
                          ", so nothing was installed. Choose a folder inside the project's folder.",
                      project->displayValue().value_or(""), LPCompilerResultType::error);
        return 1;
    }
    // Stays false for an unknown library, so that branch answers 1 as a failed install does.
    bool started = false;
    if (library == "bourbon")
        started = appCompiler_->bourbonInstallFiles(destination, project);
    else if (library == "bitters")
        started = appCompiler_->bittersInstallFiles(destination, project);
    else if (library == "susy")
        started = appCompiler_->susyInstallFiles(susyVersion, destination, project);
    else
        logAppMessage("Installation Failed",
                      "\"" + library + "\" is not one of the libraries Pelorin installs (bourbon, bitters, susy).",
                      project->displayValue().value_or(""), LPCompilerResultType::error);
    return started ? 0 : 1;
}

// Takes the project's own folder, where installSassLibrary() accepts a path within the project.
// Returns 0 when the compiler's install method answers true, otherwise 1.
int AppController::installFoundation(const std::string& projectPath, FoundationInstallType installType,
                                     bool deleteAllExistingItems) {
    LPProject* project =
        ModelLookups::projectOrFramework(normalised(projectPath), modelController_->contexts().mainContext());
    // The lookup also answers with frameworks, which cannot take Foundation, so they are treated
    // like a missing project.
    if (!project || dynamic_cast<LPFramework*>(project)) {
        logAppMessage("Installing Foundation Failed",
                      "There is no project whose folder is " + projectPath + ", so Foundation was not installed.", "",
                      LPCompilerResultType::error);
        return 1;
    }
    return appCompiler_->zurbInstallFoundation(installType, project, deleteAllExistingItems) ? 0 : 1;
}

// Checks the folder, fills it and hands it to the model queue. A 0 means that the folder was
// queued, not that the project exists: the work on the new project goes on in
// templateProjectAdded() when the queue's notification arrives. A refusal, a "No" or a failed copy
// gives 1 and queues nothing.
int AppController::makeNewProjectFromTemplate(const std::string& kind, const std::string& chosen) {
    // Comes before anything is queued, as a notification posted without an observer would be lost
    // and the new project would get neither its message nor its first build.
    observeTemplateProjects();
    const std::string folder = normalised(chosen);
    ObjectContext* main = modelController_->contexts().mainContext();
    // A folder somewhere below an existing project counts as well, not just the project's own
    // folder.
    const bool inProject = ModelLookups::projectContaining(folder, false, main).project != nullptr;
    if (kind == "foundation") {
        if (inProject) {
            logAppMessage("Foundation",
                          "The folder you picked is already a Project. Install Foundation from that Project's "
                          "Zurb Foundation settings.",
                          "", LPCompilerResultType::warning);
            return 1;
        }
        // Nothing is copied for Foundation: the folder is made when it is missing, and the user
        // installs from the project's settings later. An existing folder is no error for
        // create_directories().
        std::error_code ec;
        fs::create_directories(folder, ec);
        modelController_->queue().addNewProjects({folder},
                                                 std::string(didCreateFoundationProjectNotification));
        return 0;
    }
    TemplateKind t;
    if (kind == "tailwindcss")
        t = {"TailwindCSS", "tailwindtemplate", didCreateTailwindCSSProjectNotification };
    else if (kind == "bootstrap")
        t = {"Bootstrap", "bootstraptemplate", didCreateBootstrapProjectNotification };
    else {
        logAppMessage("Invalid Selection",
                      "\"" + kind + "\" is not one of the starter kits (foundation, tailwindcss, bootstrap).", "",
                      LPCompilerResultType::error);
        return 1;
    }
    if (inProject) {
        logAppMessage("Invalid Selection",
                      "The folder you picked is already added to Pelorin as a Project, so installing " + t.name +
                          " would destroy existing files. Choose a different folder.",
                      "", LPCompilerResultType::warning);
        return 1;
    }
    std::error_code ec;
    // A folder that does not exist yet raises no question, and neither does an empty one, whose
    // iterator equals the end at once. Hidden entries count, so a folder holding just ".git" is
    // asked about.
    if (fs::is_directory(folder, ec) && fs::directory_iterator(folder, ec) != fs::directory_iterator()) {
        // Without a window the answer is "No", and the log says so.
        AlertRequest question;
        question.messageText = "Are You Sure?";
        question.informativeText =
            "The folder you picked is not empty, so existing items may be overwritten. To be safe, choose an empty "
            "folder. Do you want to install " +
            t.name + " anyway?";
        // The order decides the meaning of the answer: "No" is first, so the first button's return
        // code below stands for refusal. Swapping the two would install on a "No".
        question.buttons = {"No", "Yes"};
        question.headlessLog = [this, text = question.informativeText](const std::string&) {
            logAppMessage("Are You Sure?", text + " [answered \"No\" without a window]", "",
                          LPCompilerResultType::warning);
        };
        if (AlertService::run(question) == kAlertFirstButtonReturn) return 1;
    }
    const fs::path source = BundledTools::enginesFolder() / t.folder;
    if (fs::is_directory(source, ec)) {
        // A copy that throws ends here with a message, before the folder is queued, so a
        // half-filled folder does not become a project.
        try {
            CopyEngine::deepCopyContentsOfFolder(source, folder);
        } catch (const std::exception&) {
            logAppMessage("Installation Failed",
                          "Pelorin could not copy " + std::string(kind == "bootstrap" ? "Bootstrap's" : "Tailwind's") +
                              " files to the folder you selected. Verify that you have permission to write to that "
                              "location.",
                          "", LPCompilerResultType::error);
            return 1;
        }
    }
    // Queued after the copy, so that the project is added over a folder already holding the kit's
    // files.
    modelController_->queue().addNewProjects({folder}, t.notification);
    return 0;
}

// Registers one observer for each of the three notifications. It runs at every call of
// makeNewProjectFromTemplate(), so it leaves at once when observers are there; a second set would
// handle a new project twice and build it twice.
void AppController::observeTemplateProjects() {
    if (!templateObservations_.empty()) return;
    // The controller keeps the observations, so their callbacks hold it weakly: a strong pointer
    // would let the two keep each other alive.
    std::weak_ptr<AppController> weak = weak_from_this();
    for (const char* name : {didCreateFoundationProjectNotification, didCreateTailwindCSSProjectNotification,
                             didCreateBootstrapProjectNotification}) {
        templateObservations_.push_back(NotificationCenter::defaultCenter().observe(
            name, nullptr, [weak, name = std::string(name)](const Notification& note) {
                auto self = weak.lock();
                // get() gives a pointer to the stored project pointer. The outer one is null when
                // the note has no such value, and the inner one may be null itself, so both are
                // tested.
                LPProject* const* project = note.get<LPProject*>("project");
                if (self && project && *project) self->templateProjectAdded(name, *project);
            }));
    }
}

// Runs when the queue has added a project asked for by makeNewProjectFromTemplate(). Foundation
// ends with a message, as its files are not there yet; the other two kits go on to a first build.
void AppController::templateProjectAdded(const std::string& notificationName, LPProject* project) {
    const std::string name = project->displayValue().value_or("");
    if (notificationName == didCreateFoundationProjectNotification) {
        logAppMessage("Foundation",
                      "The new Project is ready for Foundation: install it from the Project's Zurb Foundation "
                      "settings.",
                      name, LPCompilerResultType::success);
        return;
    }
    // The kit's package.json names its packages; they are installed with
    // npm from the Packages area.
    logAppMessage("New Project",
                  "The starter files were copied into the new Project. Install the packages its package.json names "
                  "from the Packages area.",
                  name, LPCompilerResultType::success);
    // The id is kept across the waits instead of the pointer, since the project may be deleted
    // meanwhile. It is looked up again just before the build.
    const ObjectID id = project->objectID();
    std::weak_ptr<AppController> weak = weak_from_this();
    // Foundation has returned above, so the longer wait of 2500 ms is Bootstrap's and the 1500 ms
    // are TailwindCSS's.
    const auto delay = std::chrono::milliseconds(notificationName == didCreateTailwindCSSProjectNotification ? 1500 : 2500);
    MainLoop::after(delay, [weak, id] {
        auto self = weak.lock();
        if (!self) return;
        // The timer alone does not tell that the model has finished its work, so the build also
        // waits for it to be idle. The controller is locked anew in this second callback, as it
        // may go away between the two.
        self->whenModelIdle([weak, id] {
            auto self = weak.lock();
            ObjectContext* main = self ? self->modelController_->contexts().mainContext() : nullptr;
            LPProject* project = main ? main->objectWithID<LPProject>(id) : nullptr;
            if (project && !project->isDeleted()) self->startBuild(project, true, std::nullopt);
        });
    });
}

// Points a Foundation project's outputs at its build folder and then builds it, once the model is
// idle. The path goes to the lookup as given, without the normalised() that installFoundation()
// applies. A project that is gone by then is left alone.
void AppController::setUpFoundationProject(const std::string& projectPath,
                                           FoundationInstallType installType) {
    std::weak_ptr<AppController> weak = weak_from_this();
    whenModelIdle([weak, projectPath, installType] {
        auto self = weak.lock();
        if (!self) return;
        ObjectContext* main = self->modelController_->contexts().mainContext();
        LPProject* project = ModelLookups::projectOrFramework(projectPath, main);
        if (!project || project->isDeleted()) return;
        self->modelController_->edits().setBuildFolderActive(true, project);
        LPProjectSettings* settings = project->settings();
        const std::string buildFolder = settings ? settings->buildFolderName().value_or("") : "";
        // A build folder named "build" gives "/build"; without a name the website root becomes
        // "/".
        if (settings) settings->setWebsiteRelativeRoot("/" + buildFolder);
        // Posted after the new root is set, so that a listener reading the settings finds the new
        // value.
        NotificationCenter::defaultCenter().post(
            ModelController::ActiveProjectDidChangeServerSettingsNotification, nullptr, {});

        LPProjectRootFolder* rootFolder = project->rootFolder();
        const std::optional<std::string> root = rootFolder ? rootFolder->inputFullPath() : std::nullopt;
        if (!root) return;
        LPFile* scss = ModelLookups::file(*root + "/scss/app.scss", main);
        LPFile* js = ModelLookups::file(*root + "/js/app.js", main);
        // Both files must be known to the model and be of the expected kinds, or the method ends
        // without a build. The build folder and website root set above stay. The kind check is
        // also what makes the static_cast to LPFileJS below valid.
        if (!scss || !scss->isKindOf(LPFileSCSS::entityName()) || !js || !js->isKindOf(LPFileJS::entityName()))
            return;
        // With the root "/site" and the build folder "build", "css/app.css" becomes
        // "/site/build/css/app.css". An empty build folder name gives "/site/css/app.css".
        const auto inBuild = [&](const std::string& relative) {
            return (fs::path(*root) / buildFolder / relative).lexically_normal().string();
        };
        // This variant writes its CSS to "stylesheets" beside the build folder, not in it. The
        // next branch covers two more types; for a type outside these three the SCSS file keeps
        // its output path. The full and the abbreviated path are set together so that they name
        // the same file.
        if (installType == FoundationInstallType::foundation5KindTwo) {
            scss->setOutputFullPath((fs::path(*root) / "stylesheets/app.css").string());
            scss->setOutputAbbreviatedPath("stylesheets/app.css");
        } else if (installType == FoundationInstallType::current ||
                   installType == FoundationInstallType::foundation5KindOne) {
            scss->setOutputFullPath(inBuild("css/app.css"));
            scss->setOutputAbbreviatedPath((fs::path(buildFolder) / "css/app.css").lexically_normal().string());
        }
        auto* script = static_cast<LPFileJS*>(js);
        script->setMinifierStyle(EnvironmentalBool::always);
        script->setTranspilerStyle(JSTranspilerStyle::babel);
        script->setSourceMapStyle(EnvironmentalBool::always);
        script->setOutputFullPath(inBuild("js/app.js"));
        script->setOutputAbbreviatedPath((fs::path(buildFolder) / "js/app.js").lexically_normal().string());
        // Names that are not set stay unset; "$" is added just to an existing list.
        if (settings) {
            if (std::optional<std::string> names = settings->jsCheckerReservedNamesString())
                settings->setJsCheckerReservedNamesString(withDollarReserved(*names));
        }
        self->startBuild(project, true, std::nullopt);
        if (settings) settings->setAutoBuildNewItems(self->defaults_.boolForKey("autoBuildNewItems"));
    });
}

// Splits the list at its commas, trims the parts, drops blank ones and adds "$" unless it is
// there. " jQuery ,, Foundation" becomes "jQuery, Foundation, $", an empty list becomes "$", and a
// second pass changes nothing.
std::string AppController::withDollarReserved(const std::string& names) {
    const char* blanks = " \t\r\n";
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The last part has no comma after it, so the end of the text stands in for one. start then
    // becomes size + 1, which ends the loop; for "a" that is 2 against a size of 1.
    while (start <= names.size()) {
        std::size_t comma = names.find(',', start);
        if (comma == std::string::npos) comma = names.size();
        std::string part = names.substr(start, comma - start);
        start = comma + 1;
        const std::size_t first = part.find_first_not_of(blanks);
        if (first == std::string::npos) continue;
        // The length is last - first + 1: in " ab " the first letter is at 1 and the last at 2,
        // which gives 2 characters.
        parts.push_back(part.substr(first, part.find_last_not_of(blanks) - first + 1));
    }
    // Whole parts are compared, so "$scope" does not count as "$".
    if (std::find(parts.begin(), parts.end(), "$") == parts.end()) parts.push_back("$");
    std::string joined;
    for (const std::string& part : parts) joined += (joined.empty() ? "" : ", ") + part;
    return joined;
}

}  // namespace pelorin
