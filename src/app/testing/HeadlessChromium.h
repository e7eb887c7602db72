// A real headless Chromium for black-box tests: started on a page with its
// own temporary profile and remote debugging on a port it picks itself, and
// driven over the DevTools protocol with the test WebSocket client: the test
// evaluates expressions in the page and reads their values.
#pragma once

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "platform/Process.h"
#include "platform/testing/Eventually.h"
#include "preview/WebSocketTestClient.h"

namespace pelorin::testing {

class HeadlessChromium {
public:
    static std::string program() {
        const char* path = std::getenv("PATH");
        return Process::findExecutable("chromium", path ? path : "");
    }

    // Starts Chromium on `url`, its profile in `profile` (made if missing).
    // `environment` is added to the test's own (HOME chooses the NSS
    // database Chromium trusts); `extraArguments` go before the page.
    HeadlessChromium(const std::string& url, const std::filesystem::path& profile,
                     const std::map<std::string, std::string>& environment = {},
                     const std::vector<std::string>& extraArguments = {}) {
        std::filesystem::create_directories(profile);
        ProcessOptions o;
        o.executable = program();
        o.arguments = {"--headless",
                       "--disable-gpu",
                       "--disable-dev-shm-usage",
                       "--no-first-run",
                       "--no-default-browser-check",
                       "--disable-background-networking",
                       "--disable-component-update",
                       "--remote-debugging-address=127.0.0.1",
                       "--remote-debugging-port=0",
                       "--user-data-dir=" + profile.string()};
        // Chromium's sandbox refuses to start as root.
        if (::geteuid() == 0) o.arguments.push_back("--no-sandbox");
        o.arguments.insert(o.arguments.end(), extraArguments.begin(), extraArguments.end());
        o.arguments.push_back(url);
        std::map<std::string, std::string> childEnvironment = Process::currentEnvironment();
        for (const auto& [key, value] : environment) childEnvironment[key] = value;
        o.environment = std::move(childEnvironment);
        o.timeout = std::chrono::minutes(10);
        auto done = std::make_shared<std::promise<ProcessResult>>();
        finished_ = done->get_future();
        browser_ = Process::runAsync(o, [done](ProcessResult r) { done->set_value(std::move(r)); });

        // The port Chromium chose is the first line of this file.
        const std::filesystem::path portFile = profile / "DevToolsActivePort";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        eventually(
            [&] {
                std::ifstream in(portFile);
                std::string line;
                if (std::getline(in, line) && !line.empty() && in) port_ = std::atoi(line.c_str());
                return port_ != 0;
            },
            std::chrono::seconds(60), std::chrono::milliseconds(100));
        if (port_ != 0) attach(deadline);
    }

    ~HeadlessChromium() {
        page_.reset();
        if (browser_) {
            browser_->terminate(SIGTERM);
            if (finished_.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
                browser_->terminate(SIGKILL);
        }
    }
    HeadlessChromium(const HeadlessChromium&) = delete;
    HeadlessChromium& operator=(const HeadlessChromium&) = delete;

    // True once the page's DevTools socket is open.
    bool attached() const { return page_ != nullptr; }

    // The value of `expression` in the page (a JSON value; null for
    // undefined), or nothing when the page did not answer.
    std::optional<nlohmann::json> evaluate(const std::string& expression) {
        if (!page_) return std::nullopt;
        const int id = ++lastID_;
        nlohmann::json request = {{"id", id},
                                  {"method", "Runtime.evaluate"},
                                  {"params", {{"expression", expression}, {"returnByValue", true}}}};
        page_->sendFrame(0x1, request.dump());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            std::optional<std::string> message = page_->nextMessage(std::chrono::seconds(5));
            if (!message) continue;
            nlohmann::json reply = nlohmann::json::parse(*message, nullptr, false);
            if (!reply.is_object() || reply.value("id", 0) != id) continue;
            const nlohmann::json& result = reply["result"]["result"];
            if (reply.contains("error") || reply["result"].contains("exceptionDetails")) return std::nullopt;
            return result.contains("value") ? result["value"] : nlohmann::json();
        }
        return std::nullopt;
    }

    // Evaluates `expression` until `accept` holds for its value; the last
    // value seen is left in `last`.
    bool waitFor(const std::string& expression, const std::function<bool(const nlohmann::json&)>& accept,
                 std::chrono::seconds limit = std::chrono::seconds(60), nlohmann::json* last = nullptr) {
        return eventually(
            [&] {
                std::optional<nlohmann::json> value = evaluate(expression);
                if (value && last) *last = *value;
                return value && accept(*value);
            },
            limit, std::chrono::milliseconds(100));
    }

private:
    // Finds the page target and opens its DevTools socket.
    void attach(std::chrono::steady_clock::time_point deadline) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        eventually([&] { return attachOnce(); }, std::max(left, std::chrono::milliseconds(0)),
                   std::chrono::milliseconds(200));
    }

    // One look for the page target; true once its socket is open.
    bool attachOnce() {
        ProcessOptions o;
        o.executable = "curl";
        o.arguments = {"-s", "--max-time", "10", "http://127.0.0.1:" + std::to_string(port_) + "/json/list"};
        o.timeout = std::chrono::seconds(30);
        nlohmann::json targets = nlohmann::json::parse(Process::runSync(o).standardOutput, nullptr, false);
        if (targets.is_array()) {
            for (const nlohmann::json& target : targets) {
                if (target.value("type", std::string()) != "page") continue;
                const std::string socketURL = target.value("webSocketDebuggerUrl", std::string());
                const auto pathStart = socketURL.find('/', socketURL.find("://") + 3);
                if (pathStart == std::string::npos) continue;
                auto client = std::make_unique<WebSocketTestClient>(port_, 0, false, std::string(), "127.0.0.1");
                if (!client->connected()) continue;
                client->send("GET " + socketURL.substr(pathStart) + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                             std::to_string(port_) +
                             "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                             "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
                if (client->readHead().rfind("HTTP/1.1 101 ", 0) != 0) continue;
                page_ = std::move(client);
                return true;
            }
        }
        return false;
    }

    std::shared_ptr<Process> browser_;
    std::future<ProcessResult> finished_;
    int port_ = 0;
    int lastID_ = 0;
    std::unique_ptr<WebSocketTestClient> page_;
};

}  // namespace pelorin::testing
