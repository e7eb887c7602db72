#include "model/ModelStore.h"

#include <unistd.h>

#include <ctime>
#include <iostream>

#include "model/Entities.h"
#include "model/ProjectConfigFile.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"

namespace pelorin {

namespace fs = std::filesystem;

ModelStoreError ModelStoreError::containingPathIsNotAFolder(const std::string& path) {
    return ModelStoreError(Code::containingPathIsNotAFolder, path,
                           "Expected a folder to store application data; found a file instead (" +
                               path + ").");
}

ModelStoreError ModelStoreError::modelUnavailable(const std::string& bundlePath) {
    return ModelStoreError(Code::modelUnavailable, bundlePath,
                           "Pelorin could not load its data model. The app bundle at " + bundlePath +
                               " is damaged; please install a fresh copy from the official website.");
}

namespace {

// The Application Support folder without creating it (prepareContainingDirectory does).
fs::path defaultContainingDirectory() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    fs::path base = (xdg && *xdg == '/') ? fs::path(xdg) : homeDirectory() / ".local" / "share";
    return base / kApplicationIdentifier;
}

std::optional<std::string> defaultCreatorBuild() {
    std::string build = ProjectConfigFile::currentCreatorBuildString();
    if (build.empty()) return std::nullopt;
    return build;
}

std::string programFolder() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string("(unknown)") : exe.parent_path().string();
}

}  // namespace

ModelStore::ModelStore() : ModelStore(defaultContainingDirectory(), defaultCreatorBuild()) {}

ModelStore::ModelStore(fs::path containingDirectory, std::optional<std::string> creatorBuild)
    : containingDirectory_(std::move(containingDirectory)), creatorBuild_(std::move(creatorBuild)) {}

void ModelStore::log(const std::string& line) const {
    if (logger_) logger_(line);
    else std::cerr << line << "\n";
}

const std::vector<MigrationStep>& ModelStore::migrationSteps() {
    // Version 1 to 2 added the WebP presets (LPWebpPreset and
    // LPProjectSettings.webpPresets): new tables and columns only, which the
    // schema completion after the steps creates.
    static const std::vector<MigrationStep> steps = {{1, {}}};
    return steps;
}

std::shared_ptr<const ObjectModel> ModelStore::managedObjectModel() {
    if (cachedModel_) return cachedModel_;
    cachedModel_ = projectObjectModel();
    if (!cachedModel_)
        log(std::string("ModelStore could not find ") + modelResourceName + ".momd in " +
            programFolder() + ".");
    return cachedModel_;
}

void ModelStore::prepareContainingDirectory() {
    std::error_code ec;
    fs::file_status st = fs::status(containingDirectory_, ec);
    if (st.type() == fs::file_type::not_found) {
        fs::create_directories(containingDirectory_);
        fs::permissions(containingDirectory_, fs::perms::owner_all, fs::perm_options::replace, ec);
        return;
    }
    if (ec) throw fs::filesystem_error("Cannot examine the data folder", containingDirectory_, ec);
    if (st.type() != fs::file_type::directory)
        throw ModelStoreError::containingPathIsNotAFolder(containingDirectory_.string());
}

bool ModelStore::storeIsCompatibleWithCurrentModel() {
    std::shared_ptr<const ObjectModel> model = managedObjectModel();
    if (!model) return false;
    PersistentStore::FileInfo info = PersistentStore::inspect(storeURL());
    if (!info.exists || !info.readable) return true;
    return info.version == 0 || info.version == model->version();
}

std::shared_ptr<PersistentStore> ModelStore::openCoordinator() {
    std::shared_ptr<const ObjectModel> model = managedObjectModel();
    if (!model) throw ModelStoreError::modelUnavailable(programFolder());
    std::shared_ptr<PersistentStore> store =
        PersistentStore::open(storeURL(), model, PersistentStore::Mode::Migrate, migrationSteps());
    if (creatorBuild_) store->setMetadataValue(creatorBuildMetadataKey, Value(*creatorBuild_));
    cachedCoordinator_ = store;
    return store;
}

bool ModelStore::pruneFilesystemItems() {
    PersistentStore::FileInfo info = PersistentStore::inspect(storeURL());
    if (!info.exists || !info.readable || info.version < 1 || info.version > kCurrentModelVersion) {
        log("Could not identify the data file's own model version, so it was not pruned before "
            "migrating. Proceeding with a full migration.");
        return false;
    }
    std::string versionName = std::string(modelResourceName) + " " + std::to_string(info.version);
    std::shared_ptr<const ObjectModel> oldModel = projectObjectModel(info.version);
    if (!oldModel) {
        log("Could not load the model named " + versionName +
            ", so the data file was not pruned before migrating. Proceeding with a full migration.");
        return false;
    }
    std::shared_ptr<PersistentStore> store;
    try {
        store = PersistentStore::open(storeURL(), oldModel, PersistentStore::Mode::AsIs);
    } catch (const std::exception& e) {
        log(std::string("Could not open the data file with its own model while pruning before "
                        "migration: ") +
            e.what() + ". Proceeding with a full migration.");
        return false;
    }
    std::string error;
    std::unique_ptr<ObjectContext> context = ObjectContext::makeMain(store, &error);
    if (!context) {
        log("Could not fetch projects while pruning the data file before migration. Proceeding "
            "with a full migration.");
        return false;
    }
    NotificationCenter quiet;
    context->setNotificationCenter(&quiet);
    for (ManagedObject* project : context->fetchAll(LPProject::entityName())) {
        ManagedObject* root = project->objectForKey("rootFolder");
        for (ManagedObject* item : project->objectsForKey("memberItems"))
            if (item != root) context->deleteObject(item);
    }
    context->processPendingChanges();
    if (!context->save(&error)) {
        log("Could not save the pruned data file before migration: " + error +
            ". Proceeding with a full migration.");
        return false;
    }
    return true;
}

void ModelStore::discardStoreFile() {
    fs::path file = storeURL();
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(file, ec))) return;
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    fs::path aside = file;
    aside += std::string(".unreadable-") + stamp;
    for (int n = 2; fs::exists(fs::symlink_status(aside, ec)); ++n) {
        aside = file;
        aside += std::string(".unreadable-") + stamp + "-" + std::to_string(n);
    }
    fs::rename(file, aside, ec);
    if (ec) {
        log("ModelStore could not set the data file at " + file.string() + " aside: " + ec.message());
        return;
    }
    for (const char* suffix : {"-wal", "-shm"}) {
        fs::path from = file, to = aside;
        from += suffix;
        to += suffix;
        std::error_code ignored;
        if (fs::exists(fs::symlink_status(from, ignored))) fs::rename(from, to, ignored);
    }
    log("ModelStore set the data file aside as " + aside.string() + "; a new one will be made.");
}

std::unique_ptr<ObjectContext> ModelStore::makeMainContext(std::shared_ptr<PersistentStore> coordinator) {
    std::string error;
    std::unique_ptr<ObjectContext> context = ObjectContext::makeMain(std::move(coordinator), &error);
    if (!context)
        throw PersistentStoreError(PersistentStoreError::Kind::Unreadable,
                                   "The data file could not be read: " + error);
    return context;
}

std::unique_ptr<ObjectContext> ModelStore::makeWorkContext(ObjectContext& parent) {
    return parent.makeWorkContext();
}

}  // namespace pelorin
