/*
 * Gathers one snapshot's inputs from the factory's own fields, the project and the user defaults,
 * and hands them to the snapshot's constructor. A missing project, root folder or settings object
 * leaves the matching inputs at their defaults. The client script is kept in a static variable
 * without a lock, which is why building belongs on one thread.
 */
#include "preview/PreviewServerSnapshotFactory.h"

#include "model/Entities.h"
#include "model/ProjectSettingValues.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "preview/PreviewPathResolver.h"
#include "preview/PreviewTemplatePage.h"
#include "shared/DefaultsKeys.h"

#include <iostream>

namespace pelorin {

namespace {

// The client script, once it was read; looked for again until then.
std::optional<std::string>& cachedClientScript() {
    static std::optional<std::string> script;
    return script;
}

}  // namespace

std::string PreviewServerSnapshotFactory::documentRoot(const std::string& projectRoot,
                                                       const std::optional<std::string>& websiteRoot) {
    // A view into the caller's string, narrowed from both ends without copying: "/a/b/" becomes
    // "a/b", while "///" becomes empty and means the project's folder itself.
    std::string_view relative = websiteRoot ? std::string_view(*websiteRoot) : std::string_view();
    while (!relative.empty() && relative.front() == '/') relative.remove_prefix(1);
    while (!relative.empty() && relative.back() == '/') relative.remove_suffix(1);
    if (relative.empty()) return projectRoot;
    std::string root = projectRoot;
    // One slash between the parts whether or not the project path ends in one: "/p" and "/p/" both
    // give "/p/public".
    if (root.empty() || root.back() != '/') root.push_back('/');
    return root + std::string(relative);
}

std::optional<std::string> PreviewServerSnapshotFactory::servedRootProblem(const PreviewServerSnapshot& snapshot) {
    // Without a served folder or a project folder there is nothing to be outside of, so no problem
    // is reported.
    if (!snapshot.hasDocumentRoot() || !snapshot.projectRoot() || snapshot.projectRoot()->empty())
        return std::nullopt;
    const std::string& root = *snapshot.documentRoot();
    // Asks a resolver built from the same two folders as the snapshot's own, so the message agrees
    // with what requests will meet. The text names the resolved paths, since the written ones can
    // look right when a link leads away.
    if (PreviewPathResolver(root, {*snapshot.projectRoot()}).documentRootIsContained()) return std::nullopt;
    return "The website root \"" + root + "\" leads to \"" + resolveSymlinksInPath(root) +
           "\", outside the project's folder \"" + resolveSymlinksInPath(*snapshot.projectRoot()) +
           "\". The preview serves nothing from it until the website root is a folder inside the project.";
}

PreviewServerSnapshot PreviewServerSnapshotFactory::snapshot(LPProject* project,
                                                             const UserDefaults& defaults) const {
    PreviewServerSnapshot::Inputs in;
    in.useTLS = useTLS;
    in.httpPort = httpPort;
    in.webSocketPort = webSocketPort;
    in.bonjourHostname = bonjourHostname;
    in.lanIPAddress = lanIPAddress;

    LPProjectSettings* settings = project ? project->settings() : nullptr;
    auto* rootFolder = project ? project->rootFolder() : nullptr;
    std::optional<std::string> rootPath = rootFolder ? rootFolder->inputFullPath() : std::nullopt;
    // An empty path is treated like no project: both folders stay unset and hasDocumentRoot() is
    // false.
    if (rootPath && !rootPath->empty()) {
        in.projectRoot = rootPath;
        in.documentRoot = documentRoot(
            *rootPath, settings ? settings->websiteRelativeRoot() : std::optional<std::string>());
    }
    // With settings the address is set whatever it holds; without them externalServer stays
    // absent.
    if (settings) {
        in.externalServer = ExternalServerAddress(settings->externalServerAddress());
        in.alwaysUseExternalServer = settings->alwaysUseExternalServer().value_or(false);
        in.overrideExternalServerCSS = ProjectSettingValues::overrideExternalServerCSS(*settings);
    }
    in.foldersFirstInDirectoryListing = defaults.integerForKey(DefaultsKeys::filesOutlineViewSortStyle) == 1;
    // Keeps the low 32 bits and reads them as signed, so 0xFFFFFFFD becomes -3. When browser sync
    // is off the mask is 0, whatever is stored.
    in.browserSyncEventMask = defaults.boolForKey(DefaultsKeys::browserSyncEnabled)
                                  ? static_cast<std::int32_t>(static_cast<std::uint32_t>(
                                        defaults.integerForKey(DefaultsKeys::browserSyncEventsMask)))
                                  : 0;

    // A failed load is tried again at the next snapshot. Until one succeeds, pages carry a script
    // that warns in the browser's console.
    if (!cachedClientScript()) cachedClientScript() = PreviewTemplatePage::loadClientScriptSource();
    if (cachedClientScript()) {
        in.clientScriptSource = *cachedClientScript();
    } else {
        std::cerr
            << "Pelorin could not load pnrp.js from its application bundle; served pages will not refresh "
               "themselves."
            << std::endl;
        in.clientScriptSource = std::string(missingClientScriptWarning);
    }
    // Fresh for each snapshot, so two built from the same state differ in it and in their
    // preambles; servesTheSameAs() tells whether anything else changed.
    in.cspNonce = PreviewServerSnapshot::makeCSPNonce();
    in.helpURL = std::string(helpURL);
    return PreviewServerSnapshot(std::move(in));
}

}  // namespace pelorin
