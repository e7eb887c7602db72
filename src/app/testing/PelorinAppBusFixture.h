/*
 * Runs a separate dbus-daemon for each test, reads the address it prints, and puts that address
 * into env_. The application started by start() and the gdbus runs made by call() both take env_
 * as their environment, so they meet on this bus. That is why a test starts the application only
 * after SetUp, and why TearDown stops the application before the bus.
 */
#pragma once
// The real headless application on a private D-Bus session bus of its own,
// for black-box tests that call its scripting methods with gdbus, as
// scripts do.
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/testing/PelorinAppFixture.h"

namespace pelorin {
namespace {

class PelorinAppOnPrivateBusTest : public PelorinAppTest {
  protected:
    static inline const std::string kService = "com.mirrowdale.Pelorin3";
    static inline const std::string kObject = "/com/mirrowdale/Pelorin3";
    static inline const std::string kInterface = "com.mirrowdale.Pelorin3.Scripting";

    void SetUp() override {
        PelorinAppTest::SetUp();
        ProcessOptions o;
        o.executable = "dbus-daemon";
        o.arguments = {"--session", "--nofork", "--print-address=1"};
        // The callback keeps its own reference to the buffer, so a late chunk still has a place to
        // go when the fixture is gone.
        o.onStandardOutput = [bus = bus_](const std::string& chunk) {
            std::lock_guard lock(bus->mutex);
            bus->output += chunk;
        };
        busProcess_ = Process::runAsync(o, [](const ProcessResult&) {});
        std::string address;
        testing::eventually([&] {
            std::lock_guard lock(bus_->mutex);
            // Output may arrive in pieces, so the address counts only once its newline is there; a
            // chunk cut off halfway leaves it empty and the polling goes on.
            if (auto end = bus_->output.find('\n'); end != std::string::npos) address = bus_->output.substr(0, end);
            return !address.empty();
        });
        ASSERT_FALSE(address.empty()) << "the private bus did not start";
        env_["DBUS_SESSION_BUS_ADDRESS"] = address;
    }

    void TearDown() override {
        PelorinAppTest::TearDown();
        if (busProcess_) busProcess_->terminate();
    }

    // The reply as gdbus prints it ("(0,)", "('text',)", "()"), or "error: "
    // and what gdbus said.
    std::string call(const std::string& method, const std::vector<std::string>& arguments = {}) {
        ProcessOptions o;
        o.executable = "gdbus";
        o.arguments = {"call",          "--session", "--dest",   kService,
                       "--object-path", kObject,     "--method", kInterface + "." + method};
        o.arguments.insert(o.arguments.end(), arguments.begin(), arguments.end());
        o.environment = env_;
        o.timeout = std::chrono::seconds(60);
        ProcessResult r = Process::runSync(o);
        // Trailing newlines are removed below, so that a test can compare the reply exactly, as
        // with "(0,)".
        std::string out = r.terminationStatus == 0 ? r.standardOutput : "error: " + r.standardError;
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }

  private:
    struct Bus {
        std::mutex mutex;
        std::string output;
    };
    std::shared_ptr<Bus> bus_ = std::make_shared<Bus>();
    std::shared_ptr<Process> busProcess_;
};

}  // namespace
}  // namespace pelorin
