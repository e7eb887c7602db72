#include "pipeline/BabelEngine.h"

#include <algorithm>
#include <filesystem>
#include <sstream>

#include <nlohmann/json.hpp>

#include "log/StandardResult.h"
#include "model/Entities.h"
#include "model/ModelLookups.h"
#include "pipeline/BuildTaskGroup.h"
#include "pipeline/BundledTools.h"
#include "pipeline/FrameworkFileCache.h"
#include "pipeline/ImportGraphWalks.h"
#include "pipeline/PostCSSEngine.h"
#include "pipeline/ProjectCodeApproval.h"
#include "pipeline/ScriptTemplate.h"
#include "pipeline/StepContext.h"
#include "pipeline/ToolRunOutcome.h"
#include "shared/SharedConstants.h"

namespace pelorin {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

const ScriptTemplate& babelTemplate() {
    static const ScriptTemplate script("babelAPI", "js", "Babel");
    return script;
}

std::string trimmed(const std::string& text) {
    const char* blanks = " \t\r\n\v\f";
    const auto begin = text.find_first_not_of(blanks);
    if (begin == std::string::npos) return {};
    return text.substr(begin, text.find_last_not_of(blanks) - begin + 1);
}

std::vector<std::string> pieces(const std::string& text) {
    std::vector<std::string> all;
    std::stringstream stream(text);
    std::string piece;
    while (std::getline(stream, piece, ',')) all.push_back(piece);
    return all;
}

std::string without(std::string text, char c) {
    text.erase(std::remove(text.begin(), text.end(), c), text.end());
    return text;
}

// Custom preset and plug-in names: quotes removed, blanks around a name
// dropped (no package name holds them), empty names left out.
std::vector<std::string> customEntries(const std::optional<std::string>& text) {
    std::vector<std::string> names;
    if (!text) return names;
    for (const std::string& piece : pieces(*text)) {
        std::string name = trimmed(without(piece, '\''));
        if (!name.empty()) names.push_back(name);
    }
    return names;
}

json commentOrNull(const std::optional<std::string>& text) {
    if (!text) return nullptr;
    std::string comment = without(*text, '`');
    if (comment.empty()) return nullptr;
    return comment;
}

// Babel reads the project's configuration files unless told not to (with
// every option left out it is not), loads the presets and plug-ins the
// settings name, and a browsers list (the project's setting, else its own
// browserslist configuration) may extend packages.
// `folders`: where the files Babel is given lie; it reads the ".babelrc"
// files from there up to the project's folder.
std::optional<std::string> heldProjectCode(const LPProject& project,
                                           const std::vector<std::string>& folders) {
    LPProjectSettings* settings = project.settings();
    if (!settings) return std::nullopt;
    const bool nukeAllOptions = settings->babelConfigType().value_or(0) == 2;
    const ProjectCodeApproval::Code code = ProjectCodeApproval::codeOf(project);
    std::vector<std::string> files;
    std::vector<std::string> below;
    if (nukeAllOptions || settings->babelAllowRCFiles().value_or(false)) {
        files = code.babelFiles;
        if (const std::optional<std::string> root = ModelLookups::rootPath(&project))
            for (const std::string& folder : folders)
                for (const std::string& found : ProjectCodeApproval::babelrcFilesBelowRoot(*root, folder))
                    if (std::find(below.begin(), below.end(), found) == below.end()) below.push_back(found);
    }
    files.insert(files.end(), code.babelCustomFiles.begin(), code.babelCustomFiles.end());
    for (const std::string& name : code.babelCustomPackages)
        files.push_back(ProjectCodeApproval::babelPackageName(name));
    std::vector<std::string> packages;
    const auto browsers = settings->browserslistString();
    const std::string targets = browsers ? without(*browsers, '\'') : std::string();
    if (!nukeAllOptions &&
        (targets.empty() || PostCSSEngine::browsersListLoadsCode(PostCSSEngine::browsersList(targets))))
        packages = code.browsersListPackages;
    return ProjectCodeApproval::heldMessage(project, files, packages, below);
}

}  // namespace

void BabelEngine::addBabelOptions(json& p, const LPProjectSettings& settings,
                                  const std::optional<std::string>& defaultTargets) {
    const std::string modules = BundledTools::nodeModulesFolderPath();
    const std::int64_t configType = settings.babelConfigType().value_or(0);
    p["nukeAllOptions"] = configType == 2;
    p["babelrc"] = settings.babelAllowRCFiles().value_or(false);
    p["comments"] = !settings.babelNoComments().value_or(false);
    p["retainLines"] = settings.babelRetainLines().value_or(false);
    p["moduleIds"] = settings.babelInsertModuleIDs().value_or(false);
    p["auxCommentBefore"] = commentOrNull(settings.babelAuxiliaryCommentBefore());
    p["auxCommentAfter"] = commentOrNull(settings.babelAuxiliaryCommentAfter());
    p["moduleId"] = commentOrNull(settings.babelModuleID());

    json exclude = json::array();
    for (const std::string& piece : pieces(settings.babelExcludeString().value_or(""))) {
        std::string pattern = trimmed(piece);
        std::replace(pattern.begin(), pattern.end(), '"', '\'');
        if (!pattern.empty()) exclude.push_back(pattern);
    }
    p["exclude"] = exclude;

    if (const auto browsers = settings.browserslistString())
        p["targets"] = without(*browsers, '\'');
    else
        p["targets"] = defaultTargets.value_or("");

    json presets = json::array();
    if (configType == 0) {
        json options;
        switch (settings.babelUseBuiltInsType().value_or(0)) {
            case 1: options = {{"useBuiltIns", "entry"}, {"corejs", 3}}; break;
            case 2: options = {{"useBuiltIns", "usage"}, {"corejs", 3}}; break;
            default: options = {{"useBuiltIns", false}}; break;
        }
        presets.push_back(json::array({(fs::path(modules) / "@babel/preset-env").string(), options}));
    }
    const std::int64_t presetBits = settings.babel7PresetType().value_or(-1);
    if (presetBits >= 0 && (presetBits & 2)) presets.push_back((fs::path(modules) / "@babel/preset-react").string());
    if (presetBits >= 0 && (presetBits & 4)) presets.push_back((fs::path(modules) / "@babel/preset-flow").string());
    for (const std::string& name : customEntries(settings.babelCustomPresetsList())) presets.push_back(name);
    p["presets"] = presets;

    std::vector<LPBabelPlugin*> plugins;
    for (LPBabelPlugin* plugin : settings.babelPlugins()) plugins.push_back(plugin);
    std::stable_sort(plugins.begin(), plugins.end(), [](LPBabelPlugin* a, LPBabelPlugin* b) {
        return a->category().value_or(0) > b->category().value_or(0);
    });
    json pluginList = json::array();
    for (LPBabelPlugin* plugin : plugins) {
        const auto name = plugin->nameForCLI();
        if (!name || name->empty() || !plugin->active().value_or(false)) continue;
        pluginList.push_back((fs::path(modules) / *name).string());
    }
    for (const std::string& name : customEntries(settings.babelCustomPluginsList())) pluginList.push_back(name);
    p["plugins"] = pluginList;
}

std::string BabelEngine::scriptParameters(const LPFile& file, const std::vector<std::string>& sourcePaths,
                                          const std::optional<std::string>& originPath,
                                          const StandardResult& result,
                                          const std::optional<std::string>& outputPath) {
    json p;
    LPProject* project = file.parentProject();
    LPProjectSettings* settings = project ? project->settings() : nullptr;
    LPProjectRootFolder* rootFolder = project ? project->rootFolder() : nullptr;
    p["appNodeModulesFolderFullPath"] = BundledTools::nodeModulesFolderPath();
    p["outputFullPath"] = (outputPath ? outputPath : file.outputFullPath()).value_or("");
    p["projectFullPath"] = rootFolder ? rootFolder->inputFullPath().value_or("") : "";
    p["originFileFullPath"] = originPath ? json(*originPath) : json(nullptr);
    p["inputFilePaths"] = sourcePaths;
    // The file the joined source stands for (its exclude patterns match it).
    p["baseFilePath"] = originPath ? *originPath : sourcePaths.size() == 1 ? sourcePaths.front()
                                                                           : file.inputFullPath().value_or("");
    bool sourceMaps = false;
    if (file.isKindOf(LPFileJS::entityName()))
        sourceMaps = boolValue(static_cast<const LPFileJS&>(file).sourceMapStyleOr(EnvironmentalBool::never,
                                                                                   EnvironmentalBool::never),
                               result.buildEnvironment());
    p["sourcemapsBool"] = sourceMaps;
    if (settings) addBabelOptions(p, *settings, std::nullopt);
    return p.dump();
}

EngineStepPlan BabelEngine::makePlan(LPFile& file, bool transpilingInputChain, const BuildTaskGroup& group,
                                     const StandardResult& result) {
    const auto output = group.outputPathFor(file);
    LPProject* project = file.parentProject();
    LPProjectRootFolder* rootFolder = project ? project->rootFolder() : nullptr;
    const auto root = rootFolder ? rootFolder->inputFullPath() : std::nullopt;
    if (!output || !root)
        return EngineStepPlan::failure("Transpiling failed because this file's output path or its project's path "
                                       "was missing.");

    std::vector<std::string> sources;
    std::optional<std::string> origin;
    std::string workingFolder;
    if (transpilingInputChain) {
        const auto input = file.inputFullPath();
        if (!input) return EngineStepPlan::failure("Transpiling failed because this file's input path was missing.");
        std::vector<ConcatenationLink> chain;
        try {
            chain = ImportGraphWalks::orderedFilesForConcatenation(&file);
        } catch (const std::exception& error) {
            return EngineStepPlan::failure(
                std::string("Transpiling failed while assembling the chain of files to transpile. ") + error.what());
        }
        for (const ConcatenationLink& link : chain)
            if (link.file)
                if (auto path = link.file->inputFullPath()) sources.push_back(*path);
        // Babel is handed every file inside the project: a framework file
        // outside it goes through its copy in the project's cache folder.
        try {
            sources = FrameworkFileCache::pathsInsideProject(sources, *root);
        } catch (const FrameworkFileCache::CopyFailure& failure) {
            return EngineStepPlan::failure(
                "Transpiling failed because Pelorin could not copy the framework file at this path into the "
                "project's cache folder: " +
                failure.path + " (" + failure.what() + ")");
        }
        workingFolder = fs::path(*input).parent_path().string();
    } else {
        sources.push_back(*output);
        origin = result.fullPathOfOriginFile();
        workingFolder = fs::path(*output).parent_path().string();
    }

    std::vector<std::string> folders{workingFolder};
    if (const auto input = file.inputFullPath()) folders.push_back(fs::path(*input).parent_path().string());
    if (auto held = heldProjectCode(*project, folders)) return EngineStepPlan::failure(*held);

    ToolRunner::Request request;
    request.executablePath = BundledTools::nodeExecutablePath();
    try {
        request.arguments = babelTemplate().nodeArguments(scriptParameters(file, sources, origin, result, output));
    } catch (const ScriptTemplate::Missing& missing) {
        return EngineStepPlan::failure(missing.what());
    }
    request.workingDirectory = workingFolder;
    request.environment = group.launchEnvironment();
    // Browserslist never reads a configuration above the project.
    request.environment["BROWSERSLIST_ROOT_PATH"] = *root;
    const fs::path out(*output);
    request.outputFolderToCreate = out.has_extension() ? out.parent_path().string() : out.string();
    // It writes by path: what it writes in the output's folder (of a single file) goes through
    // the folder opened for it.
    if (out.has_extension()) request.outputFolderPath = *request.outputFolderToCreate;
    return EngineStepPlan::run(std::move(request));
}

EngineOutcome BabelEngine::outcomeFor(const ToolRunner::Result& result) {
    return toolRunOutcome(result.terminationStatus, result.trimmedStandardError(), "Transpiling", "Transpiled");
}

Task<EngineOutcome> BabelEngine::transpile(ToolRunner::Request request) {
    return ToolRunner::runJudged(
        std::move(request), [](const ToolRunner::Result& result) { return outcomeFor(result); },
        [](const std::exception& error, const std::string& folder) {
            return toolLaunchFailure(error, folder, "Transpiling",
                                     "Transpiling failed because the Babel compiler failed to launch. ");
        });
}

EngineStepPlan BabelEngine::makePlan(const StepContext& context) {
    return makePlan(*context.liveFile(), context.step.inputPath == context.snapshot.inputPath,
                    context.liveGroup(), context.result);
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): a coroutine keeps its parameters by value
Task<EngineOutcome> BabelEngine::run(ToolRunner::Request request, ResolvedStep) {
    return transpile(std::move(request));
}

}  // namespace pelorin
