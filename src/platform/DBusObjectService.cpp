/*
 * Puts one object on a D-Bus connection and turns its method calls into calls of a handler.
 * Starting connects, registers the object and then takes the name; stopping undoes this. A message
 * must first come from the same user and then pass the ancestry check, and both findings are
 * remembered by sender. Its arguments are then converted and handed over with a reply callback,
 * which may be kept and called later. The object holds references to the options and handler in
 * Impl, so Impl must outlive it.
 */
#include "platform/DBusObjectService.h"

#include "platform/LivenessToken.h"
#include "platform/ToolAncestry.h"

#include <unistd.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QString>
#include <QVariant>
#include <atomic>
#include <map>

namespace pelorin {

namespace {

// Calls itself on the content of a D-Bus variant, so variants inside variants are unwrapped to the
// innermost value.
Value valueOf(const QVariant& variant) {
    if (variant.userType() == qMetaTypeId<QDBusVariant>())
        return valueOf(variant.value<QDBusVariant>().variant());
    switch (variant.metaType().id()) {
        case QMetaType::QString:
            return Value(variant.toString().toStdString());
        case QMetaType::Bool:
            return Value(variant.toBool());
        case QMetaType::Double:
            return Value(variant.toDouble());
        case QMetaType::UChar:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
            return Value(static_cast<long long>(variant.toLongLong()));
        // Kept apart from the other integers because its upper half does not fit a signed long
        // long.
        case QMetaType::ULongLong:
            return Value(static_cast<unsigned long long>(variant.toULongLong()));
        default:
            return Value();
    }
}

QVariant variantOf(const Value& value) {
    if (const auto* i = value.integerPtr()) return QVariant(static_cast<int>(*i));
    if (const auto* d = value.realPtr()) return QVariant(*d);
    if (const auto* b = value.boolPtr()) return QVariant(*b);
    if (const auto* s = value.stringPtr()) return QVariant(QString::fromStdString(*s));
    // A Value of any other kind goes out as an empty string.
    return QVariant(QString());
}

// Qt looks connections up by name. The counter makes each name new, so two services on the same
// address get separate connections and closing one leaves the other open.
QString connectionNameFor(const std::string& busAddress) {
    static std::atomic<int> counter{0};
    return QStringLiteral("pelorin-service-%1-%2").arg(QString::fromStdString(busAddress)).arg(++counter);
}

}  // namespace

class DBusServiceObject : public QDBusVirtualObject {
  public:
    DBusServiceObject(DBusObjectService::Options& options, DBusObjectService::Handler& handler,
                      LivenessToken::Watch alive)
        : options_(options), handler_(handler), alive_(std::move(alive)) {}

    QString introspect(const QString&) const override {
        return QStringLiteral("<interface name=\"%1\">%2</interface>")
            .arg(QString::fromStdString(options_.interfaceName),
                 QString::fromStdString(options_.introspectionMethods));
    }

    // True tells Qt that the message has been dealt with, also when the answer was an error; false
    // leaves it to Qt.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.type() != QDBusMessage::MethodCallMessage) return false;
        // D-Bus lets a caller leave the interface out, so an empty one is accepted.
        if (message.interface() != QString::fromStdString(options_.interfaceName) &&
            !message.interface().isEmpty())
            return false;
        // A copy that can be changed, referring to the same connection. The reply callback keeps
        // one too, so it can send after this method has returned.
        QDBusConnection bus = connection;
        if (!isOwnUser(message.service(), bus)) {
            bus.send(message.createErrorReply(QDBusError::AccessDenied,
                                              QStringLiteral("Only the user running Pelorin may drive it.")));
            return true;
        }
        if (const std::string* refusal = refusalOf(message.service(), bus)) {
            bus.send(message.createErrorReply(QDBusError::AccessDenied, QString::fromStdString(*refusal)));
            return true;
        }
        DBusObjectService::Call call;
        call.member = message.member().toStdString();
        for (const QVariant& argument : message.arguments()) call.arguments.push_back(valueOf(argument));

        // Tells Qt that the reply is sent by hand, perhaps after this method has returned.
        message.setDelayedReply(true);
        // Shared because a std::function may be copied: whichever copy is called first sends the
        // reply, and later calls of any copy do nothing.
        auto answered = std::make_shared<bool>(false);
        DBusObjectService::Reply reply = [message, bus, answered,
                                          alive = alive_](std::optional<Value> result) mutable {
            // The watch turns false once the service's destructor has ended the token, so a reply
            // that comes too late is dropped.
            if (*answered || !alive) return;
            *answered = true;
            QList<QVariant> arguments;
            if (result) arguments << variantOf(*result);
            bus.send(message.createReply(arguments));
        };
        // An unknown member is answered here. Setting the flag first silences the callback in case
        // the handler kept it.
        if (!handler_(call, reply)) {
            *answered = true;
            bus.send(message.createErrorReply(
                QDBusError::UnknownMethod,
                QStringLiteral("No method \"%1\" in %2.")
                    .arg(message.member(), QString::fromStdString(options_.interfaceName))));
        }
        return true;
    }

  private:
    // The bus names the sender; the bus daemon knows which user it runs as.
    bool isOwnUser(const QString& sender, QDBusConnection& bus) {
        // Without a sender name there is nobody to look up, so the call is refused.
        if (sender.isEmpty()) return false;
        auto known = uidBySender_.find(sender);
        if (known != uidBySender_.end()) return known->second == ::geteuid();
        QDBusConnectionInterface* daemon = bus.interface();
        if (!daemon) return false;
        QDBusReply<uint> uid = daemon->serviceUid(sender);
        // A failed lookup refuses this call but is not remembered, so the sender's next call asks
        // the daemon again.
        if (!uid.isValid()) return false;
        uidBySender_[sender] = uid.value();
        return uid.value() == ::geteuid();
    }

    // Why the sender is not served for where it comes from, or nothing. A
    // unique name is one connection of one process for its whole life, so
    // what is found holds for it.
    const std::string* refusalOf(const QString& sender, QDBusConnection& bus) {
        // An entry with an empty text means the sender was examined and is served; only a sender
        // with no entry is examined.
        auto known = refusalBySender_.find(sender);
        if (known == refusalBySender_.end()) {
            std::string refusal;
            QDBusConnectionInterface* daemon = bus.interface();
            QDBusReply<uint> pid = daemon ? daemon->servicePid(sender) : QDBusReply<uint>();
            // The process id of this program is passed only when its own child processes are to be
            // refused; otherwise 0 is passed.
            const ToolAncestry caller = pid.isValid()
                                            ? ToolAncestry::of(static_cast<pid_t>(pid.value()),
                                                               options_.refusesOwnProcesses ? ::getpid() : 0)
                                            : ToolAncestry{ToolAncestry::Kind::unreadable, 0, 0};
            if (caller.refused()) {
                refusal =
                    "Pelorin takes no commands from its build tools, from what they start or from its own "
                    "processes: " +
                    caller.description();
                // Reached only when a verdict is worked out, not when it comes from the map, so
                // repeated calls from one sender do not repeat the notice.
                if (options_.refusalListener) options_.refusalListener(caller.description());
            }
            // A verdict made for want of a descriptor holds for this call only.
            if (caller.outOfDescriptors) {
                // Held in a member because the caller gets a pointer to it, which must stay valid
                // after this method returns. Nothing goes into the map, so the next call examines
                // the sender again.
                lastRefusal_ = std::move(refusal);
                return &lastRefusal_;
            }
            // Names of callers long gone are forgotten now and then.
            if (refusalBySender_.size() >= 4096) refusalBySender_.clear();
            // Inserted after the possible clearing, which would have removed it. Entries of a
            // std::map do not move, so a pointer to the text holds until the map is next cleared.
            known = refusalBySender_.emplace(sender, std::move(refusal)).first;
        }
        return known->second.empty() ? nullptr : &known->second;
    }

    DBusObjectService::Options& options_;
    DBusObjectService::Handler& handler_;
    LivenessToken::Watch alive_;
    std::map<QString, uint> uidBySender_;
    std::map<QString, std::string> refusalBySender_;
    std::string lastRefusal_;
};

// Members are destroyed from last to first, so the connection and the object go before the handler
// and options that the object refers to.
struct DBusObjectService::Impl {
    Options options;
    Handler handler;
    LivenessToken alive;
    std::unique_ptr<DBusServiceObject> object;
    QString connectionName;
    // QDBusConnection has no default constructor; an empty name gives one that is not connected.
    QDBusConnection connection{QString()};
    bool running = false;

    // Also cleans up after a start that got only part of the way, and may run twice: each half
    // checks its own state first.
    void stop() {
        if (running) {
            connection.unregisterService(QString::fromStdString(options.serviceName));
            connection.unregisterObject(QString::fromStdString(options.objectPath));
            running = false;
        }
        // Only a private connection has a name here. The session bus is shared by the whole
        // process and is left open.
        if (!connectionName.isEmpty()) {
            // Qt closes a connection when the last object referring to it is gone, so this
            // reference is given up before disconnecting.
            connection = QDBusConnection(QString());
            QDBusConnection::disconnectFromBus(connectionName);
            connectionName.clear();
        }
    }
};

DBusObjectService::DBusObjectService(Options options, Handler handler) : impl_(std::make_unique<Impl>()) {
    impl_->options = std::move(options);
    impl_->handler = std::move(handler);
    impl_->object = std::make_unique<DBusServiceObject>(impl_->options, impl_->handler, impl_->alive.watch());
}

DBusObjectService::~DBusObjectService() {
    // Ended before the connection goes, so that callbacks the handler still holds do nothing from
    // here on.
    impl_->alive.end();
    impl_->stop();
}

bool DBusObjectService::start(std::string* error) {
    // `error` may be null. The text is stored first, then whatever start had set up is undone.
    auto fail = [&](const std::string& text) {
        if (error) *error = text;
        impl_->stop();
        return false;
    };
    if (impl_->running) return true;
    if (impl_->options.busAddress.empty()) {
        impl_->connection = QDBusConnection::sessionBus();
    } else {
        impl_->connectionName = connectionNameFor(impl_->options.busAddress);
        impl_->connection = QDBusConnection::connectToBus(QString::fromStdString(impl_->options.busAddress),
                                                          impl_->connectionName);
    }
    if (!impl_->connection.isConnected()) {
        const QString reason = impl_->connection.lastError().message();
        return fail("There is no D-Bus session bus to connect to" +
                    (reason.isEmpty() ? std::string(".") : ": " + reason.toStdString()));
    }
    // The object is registered before the name is taken, so whoever finds the name also finds the
    // object. SingleNode covers this path and not the paths below it.
    if (!impl_->connection.registerVirtualObject(QString::fromStdString(impl_->options.objectPath),
                                                 impl_->object.get(), QDBusConnection::SingleNode))
        return fail("The object " + impl_->options.objectPath +
                    " could not be registered on the D-Bus session bus.");
    // Set before asking for the name: if the name is taken, fail calls stop, which removes the
    // object only when this is true.
    impl_->running = true;
    if (!impl_->connection.registerService(QString::fromStdString(impl_->options.serviceName)))
        return fail("The name " + impl_->options.serviceName +
                    " is taken on the D-Bus session bus (is another Pelorin running?).");
    return true;
}

}  // namespace pelorin
