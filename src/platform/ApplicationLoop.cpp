/*
 * Wraps Qt's core application object and its event loop, with start-up work queued as a zero-delay
 * timer that fires once the loop turns.
 */
#include "platform/ApplicationLoop.h"

#include <QCoreApplication>
#include <QTimer>

#include <memory>

namespace pelorin {

struct ApplicationLoop::Impl {
    // Declared before app because members initialise in this order: instance() then already finds
    // an object made here.
    std::unique_ptr<QCoreApplication> owned;
    QCoreApplication* app;
    Impl(int& argc, char** argv)
        : owned(QCoreApplication::instance() ? nullptr : std::make_unique<QCoreApplication>(argc, argv)),
          app(QCoreApplication::instance()) {}
};

ApplicationLoop::ApplicationLoop(int& argc, char** argv) : impl_(new Impl(argc, argv)) {}

ApplicationLoop::~ApplicationLoop() { delete impl_; }

int ApplicationLoop::run(std::function<void()> started) {
    if (started) QTimer::singleShot(0, impl_->app, std::move(started));
    return QCoreApplication::exec();
}

void ApplicationLoop::quit(int code) {
    QCoreApplication::exit(code);
}

}  // namespace pelorin
