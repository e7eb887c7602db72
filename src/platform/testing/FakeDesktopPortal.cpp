/*
 * Answers colour scheme queries on a private bus and signals changes of the scheme. Construction
 * starts the bus, then connects a portal object to its address; with an empty address no portal is
 * made, ok() is false, reads() is 0 and setColorScheme() does nothing. Calls reach
 * handleMessage(), which replies from the same `scheme` that setColorScheme() writes before it
 * announces the change.
 */
#include "platform/testing/FakeDesktopPortal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>

#include <atomic>

#include "platform/DesktopColorScheme.h"
#include "platform/testing/PrivateSessionBus.h"

namespace pelorin::testing {

namespace {

using Scheme = DesktopColorScheme;

class Portal : public QDBusVirtualObject {
  public:
    Portal(const std::string& address, QString connectionName, std::uint32_t scheme)
        : scheme(scheme),
          name_(std::move(connectionName)),
          connection_(QDBusConnection::connectToBus(QString::fromStdString(address), name_)) {
        // The object is on its path before the service name is claimed, so a client that sees the
        // name finds something there to answer. The first step that fails skips the rest and
        // leaves `ok` false.
        ok = connection_.isConnected() && connection_.registerVirtualObject(Scheme::kObjectPath, this) &&
             connection_.registerService(Scheme::kService);
    }
    ~Portal() override {
        connection_.unregisterService(Scheme::kService);
        connection_.unregisterObject(Scheme::kObjectPath);
        QDBusConnection::disconnectFromBus(name_);
    }
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        // False tells Qt that the message was not handled here; true, below, that a reply has been
        // sent.
        if (message.interface() != Scheme::kInterface) return false;
        const auto args = message.arguments();
        QDBusMessage reply;
        // The size is tested before args[0] and args[1] are touched. Only a query that passes the
        // whole test counts in `reads`.
        if (message.member() == "Read" && args.size() == 2 && args[0].toString() == Scheme::kNamespace &&
            args[1].toString() == Scheme::kKey) {
            ++reads;
            // A variant holding a variant holding the number, as the portal
            // answers.
            reply = message.createReply(
                QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant(uint(scheme)))))));
        } else {
            reply = message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), message.member());
        }
        connection.send(reply);
        return true;
    }
    void announce() {
        QDBusMessage signal =
            QDBusMessage::createSignal(Scheme::kObjectPath, Scheme::kInterface, QStringLiteral("SettingChanged"));
        // One variant around the number, against two in the "Read" reply: a client has to unwrap
        // the two differently.
        signal << QString::fromLatin1(Scheme::kNamespace) << QString::fromLatin1(Scheme::kKey)
               << QVariant::fromValue(QDBusVariant(QVariant(uint(scheme))));
        connection_.send(signal);
    }
    bool ok = false;
    std::uint32_t scheme;
    int reads = 0;

  private:
    // Declared before connection_, whose initialiser uses it: members are built in declaration
    // order.
    QString name_;
    QDBusConnection connection_;
};

}  // namespace

struct FakeDesktopPortal::Impl {
    // Declared first, so that it ends after what is registered on it.
    PrivateSessionBus bus;
    std::unique_ptr<Portal> portal;
};

FakeDesktopPortal::FakeDesktopPortal(std::uint32_t colorScheme) : impl_(std::make_unique<Impl>()) {
    const std::string bus = impl_->bus.address();
    if (bus.empty()) return;
    // Qt keeps connections by name within the process, and a name already in use would give back
    // the existing connection. Counting gives "fake-desktop-portal-1", then "-2", so each portal
    // connects to its own bus.
    static std::atomic<int> counter{0};
    impl_->portal =
        std::make_unique<Portal>(bus, QStringLiteral("fake-desktop-portal-%1").arg(++counter), colorScheme);
}

FakeDesktopPortal::~FakeDesktopPortal() = default;

bool FakeDesktopPortal::ok() const { return impl_->portal && impl_->portal->ok; }

std::string FakeDesktopPortal::address() const { return impl_->bus.address(); }

void FakeDesktopPortal::setColorScheme(std::uint32_t colorScheme) {
    if (!impl_->portal) return;
    impl_->portal->scheme = colorScheme;
    impl_->portal->announce();
}

int FakeDesktopPortal::reads() const { return impl_->portal ? impl_->portal->reads : 0; }

}  // namespace pelorin::testing
