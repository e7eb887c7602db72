#include "platform/ApplicationLoop.h"

#include <QCoreApplication>
#include <QTimer>

namespace pelorin {

struct ApplicationLoop::Impl {
    QCoreApplication app;
    Impl(int& argc, char** argv) : app(argc, argv) {}
};

ApplicationLoop::ApplicationLoop(int& argc, char** argv) : impl_(new Impl(argc, argv)) {}

ApplicationLoop::~ApplicationLoop() { delete impl_; }

int ApplicationLoop::run(std::function<void()> started) {
    if (started) QTimer::singleShot(0, &impl_->app, std::move(started));
    return QCoreApplication::exec();
}

void ApplicationLoop::quit(int code) {
    QCoreApplication::exit(code);
}

}  // namespace pelorin
