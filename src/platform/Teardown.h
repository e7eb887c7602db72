#pragma once
// For destructors that stop something (a server, a probe) by calling a
// function that can throw: a destructor must not let an exception out, so
// tearDown runs the function and writes what it threw to stderr instead.
//
//   PreviewServer::~PreviewServer() { tearDown("the preview server", [this] { stop(); }); }

namespace pelorin {

namespace detail {
// Writes the exception being handled to stderr; call it inside a catch.
void reportTeardownException(const char* what) noexcept;
}  // namespace detail

template <class Stop>
void tearDown(const char* what, Stop&& stop) noexcept {
    try {
        stop();
    } catch (...) {
        detail::reportTeardownException(what);
    }
}

}  // namespace pelorin
