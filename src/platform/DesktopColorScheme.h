#pragma once
// Whether the desktop prefers dark colours, as its settings portal says
// ("color-scheme" in "org.freedesktop.appearance" of
// org.freedesktop.portal.Settings on the session bus), followed while it
// runs: the portal is asked once without waiting for it, and its
// SettingChanged signal tells of each change. Without a portal nothing is
// known and nothing is reported. Main thread.
#include <QDBusMessage>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <string>

namespace pelorin {

class DesktopColorScheme : public QObject {
    Q_OBJECT

public:
    static constexpr const char* kService = "org.freedesktop.portal.Desktop";
    static constexpr const char* kObjectPath = "/org/freedesktop/portal/desktop";
    static constexpr const char* kInterface = "org.freedesktop.portal.Settings";
    static constexpr const char* kNamespace = "org.freedesktop.appearance";
    static constexpr const char* kKey = "color-scheme";

    // The portal's values: 0 no preference, 1 dark, 2 light.
    enum class Preference { none = 0, dark = 1, light = 2 };

    // `changed` hears the preference each time it is learnt or changes.
    // `busAddress`: another bus than the session's (tests).
    explicit DesktopColorScheme(std::function<void(Preference)> changed, const std::string& busAddress = {},
                                QObject* parent = nullptr);
    ~DesktopColorScheme() override;

    // Nothing while the portal has not answered (or there is none).
    std::optional<Preference> preference() const { return preference_; }

private slots:
    // SettingChanged(namespace, key, value).
    void settingChanged(const QDBusMessage& signal);

private:
    void learn(const QVariant& value);

    std::function<void(Preference)> changed_;
    QString connectionName_;
    std::optional<Preference> preference_;
};

}  // namespace pelorin
