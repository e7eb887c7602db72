#include "ui/window/WindowedApplication.h"

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QStyleFactory>

#include "platform/Paths.h"
#include "ui/kit/ApplicationIcon.h"
#include "ui/window/DisplayProbe.h"

namespace pelorin {

struct WindowedApplication::Impl {
    QApplication app;
    Impl(int& argc, char** argv) : app(argc, argv) {}
};

bool WindowedApplication::hasPlatformPlugin(const std::string& name) {
    QStringList folders;
    for (const QString& path : qEnvironmentVariable("QT_PLUGIN_PATH").split(':', Qt::SkipEmptyParts))
        folders << path + "/platforms";
    folders << QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platforms";
    const QString prefix = "libq" + QString::fromStdString(name);
    for (const QString& folder : folders) {
        for (const QString& file : QDir(folder).entryList({prefix + "*.so"}, QDir::Files)) {
            // "libqwayland-generic.so" is a Wayland plug-in; "libqxcbfoo.so" is not xcb.
            const QString rest = file.mid(prefix.size());
            if (rest == ".so" || rest.startsWith('-')) return true;
        }
    }
    return false;
}

std::unique_ptr<WindowedApplication> WindowedApplication::makeIfDisplayAvailable(int& argc, char** argv) {
    const std::optional<std::string> platform =
        DisplayProbe::usablePlatform(DisplayProbe::processEnvironment(), hasPlatformPlugin);
    if (!platform) return nullptr;
    return make(argc, argv, *platform);
}

std::unique_ptr<WindowedApplication> WindowedApplication::make(int& argc, char** argv, const std::string& platform) {
    return std::unique_ptr<WindowedApplication>(new WindowedApplication(argc, argv, platform));
}

WindowedApplication::WindowedApplication(int& argc, char** argv, const std::string& platform) {
    // The platform chosen is the one probed; a list in QT_QPA_PLATFORM
    // ("wayland;xcb") would otherwise let Qt try one that was not.
    if (qEnvironmentVariable("QT_QPA_PLATFORM").section(':', 0, 0) != QString::fromStdString(platform))
        qputenv("QT_QPA_PLATFORM", QByteArray::fromStdString(platform));
    QApplication::setApplicationName("Pelorin");
    // The desktop entry's name, so that a desktop matches the windows to the
    // entry and its icon.
    QApplication::setDesktopFileName(QString::fromUtf8(kApplicationIdentifier));
    impl_ = std::make_unique<Impl>(argc, argv);
    // One icon for every window, alert and the About window.
    ApplicationIcon::install();
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    QApplication::setQuitOnLastWindowClosed(false);
}

WindowedApplication::~WindowedApplication() = default;

}  // namespace pelorin
