// Entry point of the window's test programs: like the other test programs
// (own data, config and temporary folders), but with a widget application,
// drawn offscreen unless a platform is named in QT_QPA_PLATFORM.
#include <QApplication>
#include <gtest/gtest.h>

#include "platform/CryptoAtExit.h"
#include "platform/testing/IsolatedUserFolders.h"
#include "platform/testing/TempFolder.h"

int main(int argc, char** argv) {
    pelorin::leaveCryptoLibraryInPlaceAtExit();
    const auto root = pelorin::testing::isolateUserFolders();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The window asks the npm registry for its size when it is made: the
    // tests ask a port where nothing listens, not the network (those that
    // need a registry serve one on loopback and name it).
    if (qEnvironmentVariableIsEmpty("npm_config_registry")) qputenv("npm_config_registry", "https://127.0.0.1:9/");
    ::testing::InitGoogleTest(&argc, argv);
    int status = 0;
    {
        QApplication app(argc, argv);
        status = RUN_ALL_TESTS();
    }
    pelorin::testing::TempFolder::removeFolder(root);
    return status;
}
