#pragma once
// What the compiler knows of the content of each project's configuration
// file, to tell the application's own writes from edits by hand. Per file it
// keeps the digests of content known to be ours, oldest first: what was last
// seen, then what the writer wrote since (a write may land before the
// watcher reports the one before it). A file the watcher reports is read for
// its digest off the main thread (a big project's file takes milliseconds to
// hash), in order, and judged back on the main thread. A removed project's
// files are forgotten, so that they are new if its folder comes back. Main
// thread only.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/LivenessToken.h"
#include "platform/Subscription.h"

namespace pelorin {

class SerialQueue;

class ConfigurationFileDigests {
  public:
    ConfigurationFileDigests();
    ~ConfigurationFileDigests();
    ConfigurationFileDigests(const ConfigurationFileDigests&) = delete;
    ConfigurationFileDigests& operator=(const ConfigurationFileDigests&) = delete;

    // Whether a file of that name is a project's configuration file.
    static bool isConfigurationFileName(std::string_view name);

    // The application has just written the file: its content becomes the
    // known content. False, and the file forgotten, when it cannot be read.
    bool takeContentAsKnown(const std::string& path);
    // The application writes, or has written, content of that digest.
    void rememberWrite(const std::string& path, const std::string& contentDigest);
    void forget(const std::string& path);

    // Reads the file's digest off the main thread; back on it, calls
    // `edited` with the path unless the content is one of our writes.
    void check(const std::string& path, std::function<void(const std::string&)> edited);
    // Whether a reported file is still being read.
    bool isChecking() const { return checks_ > 0; }

  private:
    // The digest is none when the file could not be read.
    void judge(const std::string& path, const std::optional<std::string>& digest,
               const std::function<void(const std::string&)>& edited);
    // Whether the digest is of a write we were told of; forgets the writes
    // before it.
    bool isOwnWrite(const std::string& path, const std::string& digest);

    std::map<std::string, std::vector<std::string>> known_;
    std::unique_ptr<SerialQueue> reads_;
    int checks_ = 0;
    Subscription removalObservation_;
    LivenessToken alive_;
};

}  // namespace pelorin
