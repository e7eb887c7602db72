#include "pipeline/ConfigurationFileDigests.h"

#include <algorithm>

#include "model/ModelController.h"
#include "model/ProjectConfigFile.h"
#include "platform/AsciiCase.h"
#include "platform/Hash.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/SerialQueue.h"

namespace pelorin {

ConfigurationFileDigests::ConfigurationFileDigests()
    : reads_(std::make_unique<SerialQueue>("configuration file digests")) {
    removalObservation_ = NotificationCenter::defaultCenter().observe(
        ModelController::WillRemoveProjectOrFrameworkNotification, nullptr,
        [alive = alive_.watch(), this](const Notification& note) {
            const std::string* root = note.get<std::string>("rootFolderPath");
            if (!alive || !root) return;
            known_.erase(*root + "/config.pelorin3");
            known_.erase(*root + "/.config.pelorin3");
        });
}

ConfigurationFileDigests::~ConfigurationFileDigests() { alive_.end(); }

bool ConfigurationFileDigests::isConfigurationFileName(std::string_view name) {
    return equalsIgnoringASCIICase(name, "config.pelorin3") ||
           equalsIgnoringASCIICase(name, ".config.pelorin3");
}

bool ConfigurationFileDigests::takeContentAsKnown(const std::string& path) {
    if (std::optional<std::string> digest = sha256HexOfFile(path, ProjectConfigFile::maxFileSize)) {
        known_[path] = {*digest};
        return true;
    }
    known_.erase(path);
    return false;
}

void ConfigurationFileDigests::rememberWrite(const std::string& path, const std::string& contentDigest) {
    std::vector<std::string>& known = known_[path];
    // Told before the write lands and again once it did.
    if (!known.empty() && known.back() == contentDigest) return;
    known.push_back(contentDigest);
    // Writes are seen long before this many follow one another unseen.
    constexpr std::size_t kept = 64;
    if (known.size() > kept) known.erase(known.begin(), known.end() - kept);
}

void ConfigurationFileDigests::forget(const std::string& path) { known_.erase(path); }

bool ConfigurationFileDigests::isOwnWrite(const std::string& path, const std::string& digest) {
    auto known = known_.find(path);
    if (known == known_.end()) return false;
    std::vector<std::string>& digests = known->second;
    auto seen = std::find(digests.begin(), digests.end(), digest);
    if (seen == digests.end()) return false;
    // One of our writes: what came before it is gone for good.
    digests.erase(digests.begin(), seen);
    return true;
}

void ConfigurationFileDigests::check(const std::string& path,
                                     std::function<void(const std::string&)> edited) {
    // The writer posts the digest of what it writes before the file changes;
    // the digest read here is judged on the main thread after that word,
    // which was posted before this read began.
    ++checks_;
    reads_->async([alive = alive_.watch(), this, path, edited = std::move(edited)] {
        std::optional<std::string> digest = sha256HexOfFile(path, ProjectConfigFile::maxFileSize);
        MainLoop::post([alive, this, path, edited, digest = std::move(digest)] {
            if (!alive) return;
            --checks_;
            judge(path, digest, edited);
        });
    });
}

void ConfigurationFileDigests::judge(const std::string& path, const std::optional<std::string>& digest,
                                     const std::function<void(const std::string&)>& edited) {
    if (digest) {
        if (isOwnWrite(path, *digest)) return;
        known_[path] = {*digest};
    }
    edited(path);
}

}  // namespace pelorin
