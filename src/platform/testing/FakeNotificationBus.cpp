/*
 * Records the notifications sent to a private bus and can signal that an action on one was chosen.
 * Construction starts the bus and connects a service object to its address; without an address
 * there is no service, ok() is false, posted() is empty and invokeAction() does nothing. Notify
 * calls fill the list in handleMessage() while the main loop turns, and the place in that list
 * gives the id that invokeAction() takes.
 */
#include "platform/testing/FakeNotificationBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QStringList>

#include <atomic>

#include "platform/DesktopNotifications.h"
#include "platform/testing/PrivateSessionBus.h"

namespace pelorin::testing {

namespace {

class Service : public QDBusVirtualObject {
  public:
    Service(const std::string& address, QString connectionName)
        : name_(std::move(connectionName)),
          connection_(QDBusConnection::connectToBus(QString::fromStdString(address), name_)) {
        // The name is claimed last, when the object can already answer calls.
        ok = connection_.isConnected() &&
             connection_.registerVirtualObject(DesktopNotifications::kObjectPath, this) &&
             connection_.registerService(DesktopNotifications::kServiceName);
    }
    ~Service() override {
        connection_.unregisterService(DesktopNotifications::kServiceName);
        connection_.unregisterObject(DesktopNotifications::kObjectPath);
        QDBusConnection::disconnectFromBus(name_);
    }
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != DesktopNotifications::kInterfaceName) return false;
        QDBusMessage reply;
        if (message.member() == "GetCapabilities") {
            reply = message.createReply(QVariant(QStringList{"body", "actions"}));
        } else if (message.member() == "Notify") {
            const auto args = message.arguments();
            // Notify carries the application name at 0, the title at 3 and the body at 4. value()
            // gives an invalid variant for a missing argument, so a short call records empty
            // strings instead of reading past the end.
            posted.push_back({args.value(0).toString().toStdString(), args.value(3).toString().toStdString(),
                              args.value(4).toString().toStdString()});
            // The entry is already in the list, so the first notification gets id 1 and the second
            // 2: id n is posted[n - 1]. Nothing here removes entries, so no id is given twice.
            reply = message.createReply(QVariant::fromValue(uint(posted.size())));
        } else {
            reply = message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                                             message.member());
        }
        connection.send(reply);
        return true;
    }
    // The id is not looked up in `posted`; the signal goes out for whichever id is passed.
    void invoke(std::uint32_t id, const std::string& key) {
        QDBusMessage signal = QDBusMessage::createSignal(DesktopNotifications::kObjectPath,
                                                         DesktopNotifications::kInterfaceName,
                                                         QStringLiteral("ActionInvoked"));
        signal << uint(id) << QString::fromStdString(key);
        connection_.send(signal);
    }
    bool ok = false;
    std::vector<FakeNotificationBus::Posted> posted;

  private:
    QString name_;
    QDBusConnection connection_;
};

}  // namespace

struct FakeNotificationBus::Impl {
    // Declared first, so that it ends after what is registered on it.
    PrivateSessionBus bus;
    std::unique_ptr<Service> service;
    // Stays empty; it gives posted() something to refer to when there is no service.
    std::vector<FakeNotificationBus::Posted> none;
};

FakeNotificationBus::FakeNotificationBus() : impl_(std::make_unique<Impl>()) {
    const std::string bus = impl_->bus.address();
    if (bus.empty()) return;
    // A distinct name for each instance, since Qt would hand back the existing connection for a
    // name in use.
    static std::atomic<int> counter{0};
    impl_->service = std::make_unique<Service>(bus, QStringLiteral("fake-notifications-%1").arg(++counter));
}

FakeNotificationBus::~FakeNotificationBus() = default;

bool FakeNotificationBus::ok() const { return impl_->service && impl_->service->ok; }

std::string FakeNotificationBus::address() const { return impl_->bus.address(); }

// Refers to the live list, not a copy. A later Notify may move its entries, so a reference to one
// entry should not be kept while the loop turns.
const std::vector<FakeNotificationBus::Posted>& FakeNotificationBus::posted() const {
    return impl_->service ? impl_->service->posted : impl_->none;
}

void FakeNotificationBus::invokeAction(std::uint32_t id, const std::string& actionKey) {
    if (impl_->service) impl_->service->invoke(id, actionKey);
}

}  // namespace pelorin::testing
