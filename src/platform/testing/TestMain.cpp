// Entry point of every test program: a Qt core application owns the main
// thread, so code that posts to the main loop works the way it does in the
// application. Each test program gets its own data and config folders, so no
// test reads or writes the user's real preferences or store, and its own
// temporary folder: whatever a test, or a process it started and killed,
// leaves there goes when the program ends.
#include <QCoreApplication>
#include <gtest/gtest.h>

#include "platform/testing/IsolatedUserFolders.h"
#include "platform/CryptoAtExit.h"
#include "platform/testing/TempFolder.h"

int main(int argc, char** argv) {
    pelorin::leaveCryptoLibraryInPlaceAtExit();
    const auto root = pelorin::testing::isolateUserFolders();
    ::testing::InitGoogleTest(&argc, argv);
    int status = 0;
    {
        QCoreApplication app(argc, argv);
        status = RUN_ALL_TESTS();
    }
    pelorin::testing::TempFolder::removeFolder(root);
    return status;
}
