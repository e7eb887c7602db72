// The fixture of the black-box tests of the application program: each test
// starts the real `pelorin-app --headless` with its own home, data and config
// folders, and drives it with the real `pelorin` client and with curl on the
// socket.
#pragma once
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Plist.h"
#include "platform/Process.h"
#include "platform/testing/Eventually.h"
#include "platform/testing/FreePorts.h"
#include "platform/testing/ProcessTesting.h"
#include "platform/testing/TempFolder.h"
#include "BuildPaths.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace pelorin {

const fs::path kBinaryDir = PELORIN_BINARY_DIR;
const fs::path kAppProgram = kBinaryDir / "bin/pelorin-app";
const fs::path kClientProgram = kBinaryDir / "bin/pelorin";

// The whole content of a file; empty when it cannot be read.
std::string readFile(const fs::path& path);

struct CommandResult {
    int exitCode = -1;
    std::string out;
    std::string err;
    json reply() const;
};

class PelorinAppTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    fs::path socketPath() const;
    fs::path preferencesPath() const;
    fs::path configFile() const;

    void start(std::vector<std::string> arguments = {});

    // What the running (or last) application printed on standard output
    // so far.
    std::string appOutput() const;

    // Ends the application with `signal`, and waits until the tools it
    // started have ended too (they end with it), so that none writes into
    // the test's folder after the test removed it.
    ProcessResult stop(int signal);

    // Runs the client. A refusal because the model is busy (a refresh the
    // application started on its own, say) is waited out and the command
    // asked again, as an agent would.
    CommandResult cli(const std::vector<std::string>& arguments, const fs::path& workingDirectory = {});

    CommandResult runClient(std::vector<std::string> arguments, const fs::path& workingDirectory);

    // One request with curl; returns the body, and the status in `status`.
    json curl(const std::string& method, const std::string& path, const std::string& body,
              int* status = nullptr);

    // Polls the client (run in `workingDirectory`, the site when empty)
    // until `predicate` holds for the reply of `arguments`.
    json waitForReply(const std::vector<std::string>& arguments,
                      const std::function<bool(const json&)>& predicate,
                      const fs::path& workingDirectory = {});

    // Waits until `file` holds `text` exactly.
    static bool waitForFileText(const fs::path& file, const std::string& text);

    void startWithSite();

    // Two free ports side by side on loopback: the preview's and the
    // refresh server's.
    static int freePort();

    // A Boolean of the stored preferences, read from the file.
    std::optional<bool> storedBool(const std::string& key);
    // The data folder's clean-exit marker, read from its file.
    std::optional<bool> quitMarker();

    pelorin::testing::TempFolder folder_{"pelorin-app"};
    // Given before the folders; the window's tests start without it.
    std::vector<std::string> launchOptions_{"--headless"};
    // Where the application is started from (the test program's folder when
    // empty).
    fs::path startFolder_;
    fs::path root_;
    fs::path site_;
    std::map<std::string, std::string> env_;
    std::shared_ptr<Process> app_;
    std::future<ProcessResult> finished_;
    struct StreamedOutput {
        std::mutex mutex;
        std::string text;
    };
    std::shared_ptr<StreamedOutput> output_;
};

// The real application on one project folder ("proj" in the test's folder)
// that the test fills with `put` before or while the application runs.
class PelorinAppProjectTest : public PelorinAppTest {
protected:
    void SetUp() override;
    void put(const std::string& relative, const std::string& text);
    std::string path(const std::string& relative) const;
    // Starts on the project and waits until it is read.
    void startWithProject();
    // The file's output path, as the project lists it.
    std::string outputOf(const std::string& relative);
    // Sets the file to be compiled with `options`, and waits until that is
    // in force.
    void setOptions(const std::string& relative, const std::vector<std::string>& options);
    // Builds the file on request; the report's result.
    // With `runProjectCode`, the project's own code is approved first.
    json process(const std::string& relative, bool runProjectCode = false);

    fs::path project_;
};

}  // namespace pelorin
