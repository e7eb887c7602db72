/*
 * Sends requests to the desktop's notification service over D-Bus and turns its replies and
 * signals back into callbacks. A request is asynchronous: a watcher owned by the signal receiver
 * waits for the reply, then calls the caller's handler. When a posted notification gets its id,
 * its click handler goes into a map under that id, where the ActionInvoked signal finds it and
 * NotificationClosed removes it. Slots and pending replies both hang on the receiver, so the
 * destructor ends them together by destroying it before the connection is given up.
 */
#include "platform/DesktopNotifications.h"

#include <map>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <atomic>

#include "platform/MainLoop.h"

namespace pelorin {

namespace {

// Receives the service's signals; lives on the main thread.
class NotificationSignalReceiver : public QObject {
    Q_OBJECT
public:
    std::function<void(std::uint32_t, const std::string&)> onAction;
    std::function<void(std::uint32_t)> onClosed;

public slots:
    // The parameter types must agree with the SLOT() text used in connect() and disconnect(): Qt
    // matches them as strings at run time, so a mismatch still compiles but delivers nothing.
    void actionInvoked(uint id, const QString& actionKey) {
        if (onAction) onAction(id, actionKey.toStdString());
    }
    void notificationClosed(uint id, uint /*reason*/) {
        if (onClosed) onClosed(id);
    }
};

// Qt keeps connections by name, and connecting under a name in use returns the existing
// connection. The counter gives each object its own, even on one address: the first two names end
// in -1 and -2.
QString connectionNameFor(const std::string& busAddress) {
    static std::atomic<int> counter{0};
    return QStringLiteral("pelorin-notifications-%1-%2")
        .arg(QString::fromStdString(busAddress))
        .arg(++counter);
}

}  // namespace

struct DesktopNotifications::Impl {
    QString connectionName;
    // Set only for a named connection opened by the constructor. The session bus connection is
    // shared by the whole process and must stay open.
    bool ownsConnection = false;
    // QDBusConnection has no default constructor, so this starts as an unconnected one until the
    // constructor assigns the real bus.
    QDBusConnection connection{QString()};
    std::string applicationName;
    std::unique_ptr<NotificationSignalReceiver> receiver = std::make_unique<NotificationSignalReceiver>();
    // Keyed by the service's id. Notifications posted without a click handler have no entry.
    std::map<std::uint32_t, std::function<void()>> handlers;

    QDBusMessage methodCall(const char* method) const {
        return QDBusMessage::createMethodCall(kServiceName, kObjectPath, kInterfaceName, method);
    }
};

DesktopNotifications& DesktopNotifications::shared() {
    static DesktopNotifications* instance = new DesktopNotifications();  // lives for the run
    return *instance;
}

DesktopNotifications::DesktopNotifications(const std::string& busAddress, std::string applicationName)
    : impl_(std::make_unique<Impl>()) {
    impl_->applicationName = std::move(applicationName);
    if (busAddress.empty()) {
        impl_->connection = QDBusConnection::sessionBus();
    } else {
        impl_->connectionName = connectionNameFor(busAddress);
        impl_->connection = QDBusConnection::connectToBus(QString::fromStdString(busAddress), impl_->connectionName);
        impl_->ownsConnection = true;
    }

    // The raw pointer stays valid in the lambdas below because the receiver that holds them is
    // itself a member of Impl.
    Impl* impl = impl_.get();
    impl->receiver->onAction = [impl](std::uint32_t id, const std::string& key) {
        if (key != kDefaultActionKey) return;
        auto it = impl->handlers.find(id);
        if (it != impl->handlers.end()) {
            auto handler = it->second;  // may close (and forget) the notification
            if (handler) handler();
        }
    };
    impl->receiver->onClosed = [impl](std::uint32_t id) { impl->handlers.erase(id); };

    if (impl->connection.isConnected()) {
        impl->connection.connect(kServiceName, kObjectPath, kInterfaceName, QStringLiteral("ActionInvoked"),
                                 impl->receiver.get(), SLOT(actionInvoked(uint, QString)));
        impl->connection.connect(kServiceName, kObjectPath, kInterfaceName, QStringLiteral("NotificationClosed"),
                                 impl->receiver.get(), SLOT(notificationClosed(uint, uint)));
    }
}

DesktopNotifications::~DesktopNotifications() {
    if (impl_->connection.isConnected()) {
        impl_->connection.disconnect(kServiceName, kObjectPath, kInterfaceName, QStringLiteral("ActionInvoked"),
                                     impl_->receiver.get(), SLOT(actionInvoked(uint, QString)));
        impl_->connection.disconnect(kServiceName, kObjectPath, kInterfaceName,
                                     QStringLiteral("NotificationClosed"), impl_->receiver.get(),
                                     SLOT(notificationClosed(uint, uint)));
    }
    // Pending replies are watched by children of the receiver: destroying it
    // drops them, so no callback runs after this point.
    impl_->receiver.reset();
    if (impl_->ownsConnection) {
        // A connection closes once no QDBusConnection object refers to it, so the member is
        // replaced before the name is released. The name is what disconnectFromBus needs.
        QString name = impl_->connectionName;
        impl_->connection = QDBusConnection(QString());
        QDBusConnection::disconnectFromBus(name);
    }
}

void DesktopNotifications::fetchCapabilities(CapabilitiesHandler done, int timeoutMs) {
    // A no-op stands in for an empty handler, so the paths below can call it without a test.
    if (!done) done = [](bool, const std::vector<std::string>&) {};
    if (!impl_->connection.isConnected()) {
        // Posted to the loop rather than called here, which keeps the promise that the answer
        // comes after this call has returned.
        MainLoop::post([done] { done(false, {}); });
        return;
    }
    QDBusPendingCall call = impl_->connection.asyncCall(impl_->methodCall("GetCapabilities"), timeoutMs);
    // The receiver is both parent and context object, so destroying it removes the watcher and the
    // lambda with it. A timeout also ends in finished, as an error reply.
    auto* watcher = new QDBusPendingCallWatcher(call, impl_->receiver.get());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, impl_->receiver.get(),
                     [done](QDBusPendingCallWatcher* finished) {
                         QDBusPendingReply<QStringList> reply = *finished;
                         // The watcher is still emitting finished here, so it can't be deleted
                         // directly.
                         finished->deleteLater();
                         if (reply.isError()) {
                             done(false, {});
                             return;
                         }
                         std::vector<std::string> capabilities;
                         for (const QString& capability : reply.value()) capabilities.push_back(capability.toStdString());
                         done(true, capabilities);
                     });
}

void DesktopNotifications::post(const std::string& title, const std::string& body,
                                std::function<void()> onActivated, std::function<void(std::uint32_t)> done) {
    if (!done) done = [](std::uint32_t) {};
    if (!impl_->connection.isConnected()) {
        MainLoop::post([done] { done(0); });
        return;
    }
    QDBusMessage message = impl_->methodCall("Notify");
    QStringList actions;
    if (onActivated) actions << QString::fromUtf8(kDefaultActionKey) << QStringLiteral("Show");
    // Notify takes its arguments by position, and the uint and int casts select the D-Bus types it
    // expects. The 0 asks for a new notification instead of replacing one, and -1 leaves the
    // display time to the service.
    message << QString::fromStdString(impl_->applicationName) << uint(0) << QString()
            << QString::fromStdString(title) << QString::fromStdString(body) << actions << QVariantMap() << int(-1);
    QDBusPendingCall call = impl_->connection.asyncCall(message, 10000);
    auto* watcher = new QDBusPendingCallWatcher(call, impl_->receiver.get());
    Impl* impl = impl_.get();
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, impl_->receiver.get(),
                     [impl, done = std::move(done),
                      onActivated = std::move(onActivated)](QDBusPendingCallWatcher* finished) {
                         QDBusPendingReply<uint> reply = *finished;
                         finished->deleteLater();
                         if (reply.isError()) {
                             done(0);
                             return;
                         }
                         std::uint32_t id = reply.value();
                         // An id of 0 counts as not shown: no handler is kept, and done gets the
                         // same 0 as after an error.
                         if (onActivated && id != 0) impl->handlers[id] = onActivated;
                         done(id);
                     });
}

}  // namespace pelorin

#include "DesktopNotifications.moc"
