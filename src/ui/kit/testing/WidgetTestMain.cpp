// Entry point of the window's test programs: like the other test programs
// (own data, config and temporary folders), but with a widget application,
// drawn offscreen unless a platform is named in QT_QPA_PLATFORM.
#include <QApplication>
#include <gtest/gtest.h>

#include "platform/testing/IsolatedUserFolders.h"
#include "platform/testing/TempFolder.h"

int main(int argc, char** argv) {
    const auto root = pelorin::testing::isolateUserFolders();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    int status = 0;
    {
        QApplication app(argc, argv);
        status = RUN_ALL_TESTS();
    }
    pelorin::testing::TempFolder::removeFolder(root);
    return status;
}
