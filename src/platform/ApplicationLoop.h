#pragma once
// The process's application object and its main loop: makes the core
// application object (or takes the one a program with a window made
// before, which it leaves to that program), runs the loop until quit() and
// gives back the exit code.
#include <functional>

namespace pelorin {

class ApplicationLoop {
public:
    // Makes the application object, unless one exists already; `argc` and
    // `argv` must outlive it.
    ApplicationLoop(int& argc, char** argv);
    ~ApplicationLoop();
    ApplicationLoop(const ApplicationLoop&) = delete;
    ApplicationLoop& operator=(const ApplicationLoop&) = delete;

    // Runs `started` on the first turn of the loop, then turns the loop until
    // quit() is called; returns the code given to quit().
    int run(std::function<void()> started = {});
    // Ends run() with `code`. Callable from the main thread.
    static void quit(int code = 0);

private:
    struct Impl;
    Impl* impl_;
};

}  // namespace pelorin
