/*
 * Receives signals as data on a descriptor instead of in a signal handler. A signal that is
 * blocked in the threads stays pending, the signalfd becomes readable, the Qt notifier fires on
 * the event loop, and drain() hands each signal number to the handler as ordinary code. The same
 * signal set serves both the mask and the descriptor, so the two can't drift apart.
 */
#include "platform/SignalWatcher.h"

#include <QSocketNotifier>

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>

namespace pelorin {

namespace {

sigset_t terminationSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGUSR1);
    return set;
}

}  // namespace

struct SignalWatcher::Impl {
    int fd = -1;
    std::unique_ptr<QSocketNotifier> notifier;
    Handler handler;

    ~Impl() {
        // The notifier goes first so that it never watches a closed descriptor, whose number could
        // already be in use again.
        notifier.reset();
        if (fd >= 0) ::close(fd);
    }

    void drain() {
        signalfd_siginfo info;
        for (;;) {
            // The descriptor is non-blocking, so once nothing is pending the read fails and the
            // loop ends; an interrupted read is tried again.
            ssize_t n = ::read(fd, &info, sizeof info);
            if (n != static_cast<ssize_t>(sizeof info)) {
                if (n < 0 && errno == EINTR) continue;
                return;
            }
            if (handler) handler(static_cast<int>(info.ssi_signo));
        }
    }
};

bool SignalWatcher::blockTerminationSignals() {
    sigset_t set = terminationSignals();
    return ::pthread_sigmask(SIG_BLOCK, &set, nullptr) == 0;
}

SignalWatcher::SignalWatcher(Handler handler) : impl_(std::make_unique<Impl>()) {
    impl_->handler = std::move(handler);
    sigset_t set = terminationSignals();
    impl_->fd = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    if (impl_->fd < 0) return;
    impl_->notifier = std::make_unique<QSocketNotifier>(impl_->fd, QSocketNotifier::Read);
    Impl* impl = impl_.get();
    // The raw pointer stays valid for the connection's life, because Impl owns the notifier that
    // sends the signal.
    QObject::connect(impl_->notifier.get(), &QSocketNotifier::activated, [impl] { impl->drain(); });
}

SignalWatcher::~SignalWatcher() = default;

bool SignalWatcher::isWatching() const { return impl_->fd >= 0 && impl_->notifier; }

}  // namespace pelorin
