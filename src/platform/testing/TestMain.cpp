// Entry point of every test program: a Qt core application owns the main
// thread, so code that posts to the main loop works the way it does in the
// application.
#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
