/*
 * Keeps the desktop's colour preference current from two sources, one asynchronous Read call and
 * the SettingChanged signal, which both end in learn. There the value is unwrapped, dropped if it
 * is out of range or unchanged, and otherwise stored and passed to the callback. Without a bus
 * connection the constructor returns early and the preference stays empty.
 */
#include "platform/DesktopColorScheme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

#include <atomic>

namespace pelorin {

namespace {

QDBusConnection busFor(const QString& name) {
    return name.isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection(name);
}

// The number inside the variants the portal wraps it in.
std::optional<unsigned> numberIn(QVariant value) {
    // Unwraps at most four layers: a variant in a variant holding 1 gives 1, while deeper nesting
    // fails the conversion below.
    for (int depth = 0; depth < 4 && value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>();
         ++depth)
        value = value.value<QDBusVariant>().variant();
    bool ok = false;
    const unsigned number = value.toUInt(&ok);
    return ok ? std::optional<unsigned>(number) : std::nullopt;
}

}  // namespace

DesktopColorScheme::DesktopColorScheme(std::function<void(Preference)> changed, const std::string& busAddress,
                                       QObject* parent)
    : QObject(parent), changed_(std::move(changed)) {
    if (!busAddress.empty()) {
        static std::atomic<int> counter{0};
        // A number of its own in the name keeps two objects from sharing, and closing, one
        // connection.
        connectionName_ = QStringLiteral("desktop-color-scheme-%1").arg(++counter);
        QDBusConnection::connectToBus(QString::fromStdString(busAddress), connectionName_);
    }
    QDBusConnection bus = busFor(connectionName_);
    if (!bus.isConnected()) return;
    // Subscribing before Read is sent means that a change made between the two is not missed.
    bus.connect(QString(), QString::fromLatin1(kObjectPath), QString::fromLatin1(kInterface),
                QStringLiteral("SettingChanged"), this,
                SLOT(settingChanged(QDBusMessage)));
    QDBusMessage read = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kObjectPath),
                                                       QString::fromLatin1(kInterface), QStringLiteral("Read"));
    read << QString::fromLatin1(kNamespace) << QString::fromLatin1(kKey);
    // Returns at once; the call fails after 5000 ms. As a child of this object, the watcher cannot
    // outlive it.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusMessage reply = call->reply();
        // A change heard meanwhile is newer than this answer.
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() && !preference_)
            learn(reply.arguments().front());
    });
}

DesktopColorScheme::~DesktopColorScheme() {
    if (!connectionName_.isEmpty()) QDBusConnection::disconnectFromBus(connectionName_);
}

void DesktopColorScheme::settingChanged(const QDBusMessage& signal) {
    const QList<QVariant> args = signal.arguments();
    if (args.size() == 3 && args[0].toString() == QLatin1String(kNamespace) && args[1].toString() == QLatin1String(kKey))
        learn(args[2]);
}

void DesktopColorScheme::learn(const QVariant& value) {
    const std::optional<unsigned> number = numberIn(value);
    // A value such as 3 is dropped, and the last known preference stays.
    if (!number || *number > 2) return;
    const auto preference = static_cast<Preference>(*number);
    if (preference_ == preference) return;
    // Stored before the callback runs, so preference() called from inside it gives the new value.
    preference_ = preference;
    if (changed_) changed_(preference);
}

}  // namespace pelorin
