/*
 * Runs the application and its client as real child processes that share one environment, env_,
 * whose home, data and config folders lie in the test's temporary folder. SetUp must come first,
 * since the paths used later derive from root_. A test then calls start(), which returns once the
 * client gets an answer, and talks to the application through cli() or curl(). What the
 * application does in its own time is awaited by polling. The project fixture adds a folder of
 * source files and waits for the application to take in each change of options.
 */
#include "app/testing/PelorinAppFixture.h"

namespace pelorin {

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Parsing does not throw: empty or malformed output gives a discarded value, which callers can
// test with is_discarded() or is_object().
json CommandResult::reply() const {
    json j = json::parse(out, nullptr, false);
    return j;
}

void PelorinAppTest::SetUp() {
    root_ = folder_.path();
    for (const char* sub : {"home", "data", "config"}) fs::create_directories(root_ / sub);
    site_ = root_ / "site";
    fs::copy(fs::path(PELORIN_TESTDATA_DIR) / "app/site", site_, fs::copy_options::recursive);
    env_ = Process::currentEnvironment();
    env_["HOME"] = (root_ / "home").string();
    env_["XDG_DATA_HOME"] = (root_ / "data").string();
    env_["XDG_CONFIG_HOME"] = (root_ / "config").string();
    // The client must never start a second application of its own.
    env_["PELORIN_APP"] = (root_ / "no-such-program").string();
    // Each run previews on free ports, beside other tests and instances.
    env_["PELORIN_PREVIEW_PORT"] = "0";
    // A run with a window fetches no announcements from the network.
    env_["PELORIN_ANNOUNCEMENT_FEED"] = "off";
    env_["PELORIN_UPDATE_FEED"] = "off";
    // The displays of the desktop running the tests are taken out, so that even a start without
    // --headless finds one only if the test puts it into env_.
    env_.erase("DISPLAY");
    env_.erase("WAYLAND_DISPLAY");
}

void PelorinAppTest::TearDown() {
    // The application has to be gone before its folder is removed, or it could still write there.
    if (app_) stop(SIGKILL);
    folder_.remove();
}

fs::path PelorinAppTest::socketPath() const { return root_ / "data/com.mirrowdale.Pelorin3/agent.sock"; }

fs::path PelorinAppTest::preferencesPath() const {
    return root_ / "config/com.mirrowdale.Pelorin3/com.mirrowdale.Pelorin3.plist";
}

fs::path PelorinAppTest::configFile() const { return site_ / "config.pelorin3"; }

// Ready means that the socket file exists and a status request succeeds; the file is looked for
// first, so no client is run before then. A failure here ends only this function, not the test
// that called it.
void PelorinAppTest::start(std::vector<std::string> arguments) {
    ProcessOptions o;
    o.executable = kAppProgram.string();
    o.arguments = launchOptions_;
    o.arguments.insert(o.arguments.end(), arguments.begin(), arguments.end());
    o.environment = env_;
    o.workingDirectory = startFolder_.string();
    // What the program prints, readable while it runs.
    output_ = std::make_shared<StreamedOutput>();
    o.onStandardOutput = [output = output_](const std::string& chunk) {
        std::lock_guard lock(output->mutex);
        output->text += chunk;
    };
    // Shared with the callback, so the promise outlives this function and can still take the
    // result when the process ends.
    auto done = std::make_shared<std::promise<ProcessResult>>();
    finished_ = done->get_future();
    app_ = Process::runAsync(o, [done](ProcessResult r) { done->set_value(std::move(r)); });
    // Generous: a busy machine may take a while to start the program.
    if (testing::eventually([&] { return fs::exists(socketPath()) && cli({"status"}).exitCode == 0; },
                            std::chrono::seconds(180), std::chrono::milliseconds(50)))
        return;
    FAIL() << "the application did not start listening";
}

std::string PelorinAppTest::appOutput() const {
    if (!output_) return {};
    std::lock_guard lock(output_->mutex);
    return output_->text;
}

// With no application running, or when it has not ended within 30 seconds, the result is a default
// one. app_ is cleared in the end, so a second call returns at once.
ProcessResult PelorinAppTest::stop(int signal) {
    ProcessResult r;
    if (!app_) return r;
    const pid_t pid = app_->pid();
    // Held still while its tools are listed: it starts no other then.
    if (pid > 0 && signal == SIGKILL) ::kill(pid, SIGSTOP);
    // Listed before the signal is sent: once the parent is dead, its children are handed to
    // another process and can no longer be found as its descendants.
    const std::vector<pid_t> tools = pid > 0 ? testing::descendantsOf(pid) : std::vector<pid_t>{};
    app_->terminate(signal);
    if (finished_.wait_for(std::chrono::seconds(30)) == std::future_status::ready) r = finished_.get();
    app_.reset();
    for (pid_t tool : tools) testing::endsSoon(tool);
    return r;
}

// Tries up to 20 times; if the model is still busy after that, the last refusal is returned. A
// reply such as {"ok":false,"error":{"code":"modelIsIndexing"}} leads to another try, while
// success, any other error or output that is not a JSON object ends the loop.
CommandResult PelorinAppTest::cli(const std::vector<std::string>& arguments,
                                  const fs::path& workingDirectory) {
    CommandResult r;
    for (int attempt = 0; attempt < 20; ++attempt) {
        r = runClient(arguments, workingDirectory);
        json reply = json::parse(r.out.empty() ? r.err : r.out, nullptr, false);
        if (!reply.is_object() || reply.value("ok", true) ||
            reply["error"].value("code", std::string()) != "modelIsIndexing")
            break;
        // Calls runClient directly, since cli() would start a retry loop inside this one. The
        // result is ignored because the next try shows whether the model is free.
        runClient({"wait", "--timeout", "30"}, workingDirectory);
    }
    return r;
}

CommandResult PelorinAppTest::runClient(std::vector<std::string> arguments,
                                        const fs::path& workingDirectory) {
    ProcessOptions o;
    o.executable = kClientProgram.string();
    o.arguments = std::move(arguments);
    o.arguments.push_back("--json");
    o.environment = env_;
    o.workingDirectory = workingDirectory.empty() ? site_.string() : workingDirectory.string();
    o.timeout = std::chrono::seconds(60);
    ProcessResult r = Process::runSync(o);
    return {r.terminationStatus, r.standardOutput, r.standardError};
}

json PelorinAppTest::curl(const std::string& method, const std::string& path, const std::string& body,
                          int* status) {
    ProcessOptions o;
    o.executable = "curl";
    o.arguments = {"-s", "--unix-socket",  socketPath().string(),    "-X", method,
                   "-w", "\n%{http_code}", "http://localhost" + path};
    if (!body.empty()) {
        o.arguments.push_back("--data-binary");
        o.arguments.push_back(body);
    }
    o.timeout = std::chrono::seconds(60);
    ProcessResult r = Process::runSync(o);
    std::string out = r.standardOutput;
    std::size_t cut = out.rfind('\n');
    // curl adds a newline and the status after the body, so the last newline separates them even
    // if the body has newlines itself. For the output {"ok":true}, newline, 200, cut is 11: the
    // status is read from position 12 and the first 11 characters are parsed. Without any output
    // the status is 0 and the reply is discarded.
    if (status) *status = cut == std::string::npos ? 0 : std::atoi(out.c_str() + cut + 1);
    return json::parse(out.substr(0, cut), nullptr, false);
}

json PelorinAppTest::waitForReply(const std::vector<std::string>& arguments,
                                  const std::function<bool(const json&)>& predicate,
                                  const fs::path& workingDirectory) {
    // Generous: on a loaded machine each answer may take a while.
    json last;
    if (testing::eventually(
            [&] {
                last = cli(arguments, workingDirectory).reply();
                // The predicate never sees a discarded value, so it may assume that the reply was
                // valid JSON, though not that the command succeeded.
                return !last.is_discarded() && predicate(last);
            },
            std::chrono::seconds(90), std::chrono::milliseconds(100)))
        return last;
    // Marks the test as failed but lets it continue, so the caller still receives the last reply,
    // which may not match.
    ADD_FAILURE() << "no reply matched; the last was " << last.dump();
    return last;
}

bool PelorinAppTest::waitForFileText(const fs::path& file, const std::string& text) {
    // The existence check matters when the expected text is empty, because readFile also returns
    // an empty string for a missing file.
    return testing::eventually([&] { return fs::exists(file) && readFile(file) == text; });
}

void PelorinAppTest::startWithSite() {
    start({site_.string()});
    // start() waits only for an answer to status; this waits until the project is listed too.
    waitForReply({"projects"}, [](const json& j) { return j["result"].size() == 1; });
}

int PelorinAppTest::freePort() { return pelorin::testing::freePortPair(); }

// Empty when the file cannot be read or lacks the key, so a test can tell a value never stored
// from a stored false.
std::optional<bool> PelorinAppTest::storedBool(const std::string& key) {
    std::optional<Value> v = readPlistFile(preferencesPath());
    const Value* member = v ? v->find(key) : nullptr;
    return member ? member->toBool() : std::nullopt;
}

std::optional<bool> PelorinAppTest::quitMarker() {
    std::optional<Value> v = readPlistFile(root_ / "data/com.mirrowdale.Pelorin3/RunState.plist");
    const Value* member = v ? v->find("appQuitCorrectly") : nullptr;
    return member ? member->toBool() : std::nullopt;
}

void PelorinAppProjectTest::SetUp() {
    PelorinAppTest::SetUp();
    project_ = root_ / "proj";
    fs::create_directories(project_);
}

void PelorinAppProjectTest::put(const std::string& relative, const std::string& text) {
    fs::create_directories((project_ / relative).parent_path());
    // The stream is a temporary that closes at the end of the statement, so the whole text is
    // written before put() returns. An existing file is replaced.
    std::ofstream(project_ / relative, std::ios::binary | std::ios::trunc) << text;
}

std::string PelorinAppProjectTest::path(const std::string& relative) const {
    return (project_ / relative).string();
}

void PelorinAppProjectTest::startWithProject() {
    start({project_.string()});
    // Being listed comes first; the client's wait command, run inside the project folder, then
    // holds the test until the application is done with it.
    waitForReply({"projects"}, [](const json& j) { return j["result"].size() == 1; });
    ASSERT_EQ(cli({"wait", "--timeout", "60"}, project_).exitCode, 0);
}

std::string PelorinAppProjectTest::outputOf(const std::string& relative) {
    json files = cli({"files"}, project_).reply();
    // A file that is listed without an output path counts as not found: the test is marked as
    // failed and gets an empty string.
    for (const json& f : files["result"]["files"])
        if (f["relativePath"] == relative && f["outputPath"].is_string())
            return f["outputPath"].get<std::string>();
    ADD_FAILURE() << "no output for " << relative << " in " << files.dump();
    return {};
}

void PelorinAppProjectTest::setOptions(const std::string& relative, const std::vector<std::string>& options) {
    std::vector<std::string> arguments{"files", "set", path(relative), "--action", "compile"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    CommandResult r = cli(arguments, project_);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    ASSERT_EQ(cli({"wait", "--timeout", "60"}, project_).exitCode, 0);
}

json PelorinAppProjectTest::process(const std::string& relative, bool runProjectCode) {
    std::vector<std::string> arguments{"process", path(relative)};
    // The flag goes in right after the command name, giving process, --run-project-code, then the
    // path.
    if (runProjectCode) arguments.insert(arguments.begin() + 1, "--run-project-code");
    CommandResult processed = cli(arguments, project_);
    const json reply = processed.reply();
    EXPECT_TRUE(reply.is_object() && reply.contains("result")) << processed.out << processed.err;
    // A reply without a result has already failed the expectation above; the caller then gets an
    // empty object instead of a discarded value.
    return reply.is_object() && reply.contains("result") ? reply["result"] : json::object();
}

}  // namespace pelorin
