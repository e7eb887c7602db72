/*
 * Stands in for the user interface when there is none: messages, alerts and errors become log
 * lines or answers from AlertService, and most requests are also kept for later reading. One mutex
 * guards the records, the watched folders and the termination flag. Logging happens outside that
 * lock.
 */
#include "model/HeadlessAppBridge.h"

#include <algorithm>
#include <iostream>

namespace pelorin {

namespace {

// Keeps the last `HeadlessAppBridge::recordLimit` records, dropping the
// older half at once when full.
template <class T>
void record(std::vector<T>& records, T value) {
    // With 10 records at the limit, 5 are erased and the new one makes 6. Dropping half at a time
    // means the remaining records are not moved on every call.
    if (records.size() >= HeadlessAppBridge::recordLimit)
        records.erase(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(records.size() / 2));
    records.push_back(std::move(value));
}

}  // namespace

HeadlessAppBridge::HeadlessAppBridge(LogSink sink) : sink_(std::move(sink)) {}

// Called without the lock, so a sink used from several threads must do its own locking.
void HeadlessAppBridge::log(const std::string& line) const {
    if (sink_)
        sink_(line);
    else
        std::cerr << line << std::endl;
}

void HeadlessAppBridge::showAppMessage(const ModelAppMessage& message) {
    {
        // The inner block releases the lock before logging, so a sink may call back into the
        // bridge.
        std::lock_guard lock(mutex_);
        record(messages_, message);
    }
    // Empty parts are left out: title Saved, project Site and text Done give "Saved (Site): Done".
    std::string line = message.title;
    if (!message.projectName.empty()) line += " (" + message.projectName + ")";
    if (!message.message.empty()) line += ": " + message.message;
    log(line);
}

int HeadlessAppBridge::runModalAlert(const ModelAlert& alert) {
    {
        std::lock_guard lock(mutex_);
        record(alerts_, alert);
    }
    // Works on a copy, so the recorded alert stays as the caller passed it. A log function
    // supplied by the caller is kept; the default one captures this and needs the bridge alive.
    ModelAlert asked = alert;
    if (!asked.headlessLog) asked.headlessLog = [this](const std::string& line) { log(line); };
    return AlertService::run(asked);
}

void HeadlessAppBridge::presentError(const std::string& description) { log("Error: " + description); }

// Only raises a flag; the process goes on until its owner reads terminationRequested and acts.
void HeadlessAppBridge::terminateApplication() {
    std::lock_guard lock(mutex_);
    terminate_ = true;
}

void HeadlessAppBridge::skipNextChange(const std::string& path) {
    std::lock_guard lock(mutex_);
    record(skipped_, path);
}

void HeadlessAppBridge::watchFolder(const std::string& path) {
    std::lock_guard lock(mutex_);
    // A folder is listed once however often it is watched, so a single stop removes it.
    if (std::find(watched_.begin(), watched_.end(), path) == watched_.end()) watched_.push_back(path);
}

void HeadlessAppBridge::stopWatchingFolders(const std::vector<std::string>& paths) {
    std::lock_guard lock(mutex_);
    for (const std::string& p : paths) watched_.erase(std::remove(watched_.begin(), watched_.end(), p), watched_.end());
}

// Returns a copy made under the lock, so callers can walk it while other threads add records.
std::vector<ModelAppMessage> HeadlessAppBridge::appMessages() const {
    std::lock_guard lock(mutex_);
    return messages_;
}

std::vector<ModelAlert> HeadlessAppBridge::alerts() const {
    std::lock_guard lock(mutex_);
    return alerts_;
}

std::vector<std::string> HeadlessAppBridge::skippedPaths() const {
    std::lock_guard lock(mutex_);
    return skipped_;
}

std::vector<std::string> HeadlessAppBridge::watchedFolders() const {
    std::lock_guard lock(mutex_);
    return watched_;
}

bool HeadlessAppBridge::terminationRequested() const {
    std::lock_guard lock(mutex_);
    return terminate_;
}

}  // namespace pelorin
