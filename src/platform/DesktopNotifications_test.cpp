/*
 * Runs DesktopNotifications against a real but private D-Bus daemon, so the user's own desktop
 * takes no part. PrivateBus starts the daemon and yields its address, on which a fake service may
 * register under the real service name and record what is posted. Signals sent by the fake travel
 * over the bus to the object under test, and the tests run the main loop until a callback has
 * changed a local variable. The bus has to be created first, since both the fake and the object
 * under test connect to its address.
 */
#include "platform/DesktopNotifications.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QStringList>

#include <mutex>

#include "platform/Process.h"
#include "platform/testing/LoopTesting.h"

namespace pelorin {
namespace {

// A private bus daemon for one test, started and stopped by the fixture.
// The output lives in a shared state: the run's callbacks may come after
// the bus object is gone.
class PrivateBus {
public:
    // Blocks until the daemon has printed its address or has ended, for at most ten seconds. On
    // failure address() stays empty, which the tests assert on before they connect.
    PrivateBus() : state_(std::make_shared<State>()) {
        ProcessOptions options;
        options.executable = "dbus-daemon";
        options.arguments = {"--session", "--nofork", "--print-address=1"};
        // Output may arrive in pieces, so chunks are appended. The lambda holds its own reference
        // to the state, not to this object.
        options.onStandardOutput = [state = state_](const std::string& chunk) {
            std::lock_guard lock(state->mutex);
            state->output += chunk;
        };
        process_ = Process::runAsync(options, [state = state_](const ProcessResult&) {
            std::lock_guard lock(state->mutex);
            state->ended = true;
        });
        testing::runLoopUntil([this] { return !address().empty() || ended(); }, std::chrono::seconds(10));
    }
    ~PrivateBus() { process_->terminate(); }

    // "unix:path=...,guid=..." once the daemon printed it.
    std::string address() const {
        std::lock_guard lock(state_->mutex);
        // Without the newline the address may be incomplete: "unix:path=/tmp/x,gu" still gives an
        // empty string, so the constructor keeps waiting.
        auto end = state_->output.find('\n');
        return end == std::string::npos ? std::string() : state_->output.substr(0, end);
    }

private:
    bool ended() const {
        std::lock_guard lock(state_->mutex);
        return state_->ended;
    }
    struct State {
        std::mutex mutex;
        std::string output;
        bool ended = false;
    };
    std::shared_ptr<State> state_;
    std::shared_ptr<Process> process_;
};

// A notification service answering on the bus, the way a desktop's does.
class FakeNotificationService : public QDBusVirtualObject {
public:
    explicit FakeNotificationService(const std::string& address)
        : connection_(QDBusConnection::connectToBus(QString::fromStdString(address), QStringLiteral("fake-service"))) {
        // The object is registered before the service name, so a client that can see the name also
        // finds the object. If one step fails, the later ones are skipped and ok stays false.
        ok = connection_.isConnected() &&
             connection_.registerVirtualObject(DesktopNotifications::kObjectPath, this) &&
             connection_.registerService(DesktopNotifications::kServiceName);
    }
    ~FakeNotificationService() override {
        connection_.unregisterService(DesktopNotifications::kServiceName);
        connection_.unregisterObject(DesktopNotifications::kObjectPath);
        // The connection name is a fixed one, so it has to be released here; otherwise a later
        // instance would get this old connection instead of one to its own bus.
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-service"));
    }

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        // Returning false tells QtDBus that the message was not handled here.
        if (message.interface() != DesktopNotifications::kInterfaceName) return false;
        const QString member = message.member();
        QDBusMessage reply;
        if (member == "GetCapabilities") {
            reply = message.createReply(QVariant(QStringList{"body", "actions"}));
        } else if (member == "Notify") {
            // The positions follow the order in which post() adds its arguments: 0 application
            // name, 3 title, 4 body, 5 actions. QList::value gives an empty value for a missing
            // position, so a short message doesn't crash the fake.
            const auto args = message.arguments();
            Posted posted;
            posted.appName = args.value(0).toString().toStdString();
            posted.title = args.value(3).toString().toStdString();
            posted.body = args.value(4).toString().toStdString();
            for (const QString& a : args.value(5).toStringList()) posted.actions.push_back(a.toStdString());
            // Ids count up from 7, so the first two notifications get 7 and 8. None of them is 0,
            // the value post() uses for failure.
            posted.id = nextId_++;
            this->posted.push_back(posted);
            reply = message.createReply(QVariant::fromValue(uint(posted.id)));
        } else {
            reply = message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), member);
        }
        connection.send(reply);
        return true;
    }

    // Sends the signal without checking that the id was posted or is still open, which lets a test
    // click a closed notification.
    void click(std::uint32_t id, const char* action = "default") {
        QDBusMessage signal = QDBusMessage::createSignal(DesktopNotifications::kObjectPath,
                                                         DesktopNotifications::kInterfaceName,
                                                         QStringLiteral("ActionInvoked"));
        signal << uint(id) << QString::fromUtf8(action);
        connection_.send(signal);
    }
    void close(std::uint32_t id) {
        QDBusMessage signal = QDBusMessage::createSignal(DesktopNotifications::kObjectPath,
                                                         DesktopNotifications::kInterfaceName,
                                                         QStringLiteral("NotificationClosed"));
        // The second argument is the close reason, which the receiver ignores but needs for its
        // two-argument slot to match.
        signal << uint(id) << uint(2);
        connection_.send(signal);
    }

    struct Posted {
        std::string appName, title, body;
        std::vector<std::string> actions;
        std::uint32_t id = 0;
    };
    std::vector<Posted> posted;
    bool ok = false;

private:
    QDBusConnection connection_;
    std::uint32_t nextId_ = 7;
};

// The called flag tells "not called yet" apart from a call that reported answered = false.
struct Capabilities {
    bool called = false;
    bool answered = false;
    std::vector<std::string> list;
};

// Turns the asynchronous request into a blocking one by running the loop until the callback has
// filled the result. It also checks for its callers that the callback did not run inside the call.
Capabilities fetch(DesktopNotifications& notifications) {
    Capabilities result;
    notifications.fetchCapabilities([&](bool answered, const std::vector<std::string>& list) {
        result.called = true;
        result.answered = answered;
        result.list = list;
    });
    EXPECT_FALSE(result.called);  // never inside the call
    EXPECT_TRUE(testing::runLoopUntil([&] { return result.called; }));
    return result;
}

TEST(DesktopNotifications, BusWithoutAServiceDoesNotAnswer) {
    PrivateBus bus;
    ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
    DesktopNotifications notifications(bus.address());
    EXPECT_FALSE(fetch(notifications).answered);

    // Starts at a value that is neither 0 nor expected from a service, so the wait can tell a
    // reported failure from no callback at all.
    std::uint32_t id = 99;
    notifications.post("Title", "Body", {}, [&](std::uint32_t got) { id = got; });
    EXPECT_TRUE(testing::runLoopUntil([&] { return id != 99; }));
    EXPECT_EQ(id, 0u);
}

TEST(DesktopNotifications, NoBusAtAllDoesNotAnswer) {
    // The connection itself fails here, so the answer comes from the posted early return and not
    // from an error reply as in the test above.
    DesktopNotifications notifications("unix:path=/nonexistent/pelorin-no-bus");
    EXPECT_FALSE(fetch(notifications).answered);
}

TEST(DesktopNotifications, ServiceAnswersAndClicksComeBack) {
    PrivateBus bus;
    ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
    FakeNotificationService service(bus.address());
    ASSERT_TRUE(service.ok);
    DesktopNotifications notifications(bus.address());

    Capabilities capabilities = fetch(notifications);
    EXPECT_TRUE(capabilities.answered);
    EXPECT_EQ(capabilities.list, (std::vector<std::string>{"body", "actions"}));

    int clicks = 0;
    std::uint32_t id = 0;
    notifications.post("Build Complete", "Site built.", [&] { ++clicks; }, [&](std::uint32_t got) { id = got; });
    // The id must be known before a click is sent, because the click handler is stored just before
    // done gets the id.
    ASSERT_TRUE(testing::runLoopUntil([&] { return id != 0; }));
    ASSERT_EQ(service.posted.size(), 1u);
    EXPECT_EQ(service.posted[0].appName, "Pelorin");
    EXPECT_EQ(service.posted[0].title, "Build Complete");
    EXPECT_EQ(service.posted[0].body, "Site built.");
    EXPECT_EQ(service.posted[0].actions, (std::vector<std::string>{"default", "Show"}));

    // If this click were counted too, the total would reach 2 and the last check of the test would
    // fail.
    service.click(id, "other");  // not the default action
    service.click(id);
    ASSERT_TRUE(testing::runLoopUntil([&] { return clicks == 1; }));

    // Once closed, the handler is forgotten: a stray click runs nothing. The
    // bus keeps the service's signals in order, so once a later
    // notification's click has come back the stray one has been seen.
    service.close(id);
    service.click(id);
    int laterClicks = 0;
    std::uint32_t later = 0;
    notifications.post("Later", "", [&] { ++laterClicks; }, [&](std::uint32_t got) { later = got; });
    ASSERT_TRUE(testing::runLoopUntil([&] { return later != 0; }));
    service.click(later);
    ASSERT_TRUE(testing::runLoopUntil([&] { return laterClicks == 1; }));
    // Covers both clicks that must run nothing: the one with another action key and the one after
    // closing.
    EXPECT_EQ(clicks, 1);
}

}  // namespace
}  // namespace pelorin
