#pragma once
// Starting the programs that open something on the desktop (xdg-open, a
// browser, a mail program, a terminal): detached from the application, in a
// session of their own, with standard input and output on /dev/null and no
// other descriptor of ours, so that they outlive us and never hold our
// sockets.
//
// Such a program says that it failed by ending soon with a status other
// than 0 (xdg-open: 3 when no program for the address was found, 4 when
// that program failed), so the launch is watched for a few seconds: a
// program that ended that way is reported, in a sentence naming it and its
// status, to the reporter (once per launch, on the main loop); one still at
// work when the time is up has started whatever it opens. The reporter is
// the application's (the window shows an alert); without one the sentence
// is written to standard output.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace pelorin {

class DesktopLaunch {
  public:
    DesktopLaunch() = delete;

    struct Request {
        std::vector<std::string> argv;  // a name without "/" is looked up in PATH
        std::string workingFolder;      // empty: the home folder's choice of the program
        // What is being opened, for the report ("the web page").
        std::string what = "it";
        std::chrono::milliseconds watchTime{3000};
        // The application chosen to open it, by the name the user knows it
        // by ("Firefox"); empty for the desktop's own handler.
        std::string application;
    };
    // Starts the program. False when it could not be started at all (not
    // found, not executable); that is reported too.
    static bool start(const Request& request);

    // The report of a failed launch: title and text, and what failed
    // (the program, the application chosen and how it ended) without what
    // it was to open, the same for every address a failing browser is given.
    struct Report {
        std::string title;
        std::string text;
        std::string cause;
        bool operator==(const Report&) const = default;
    };
    static Report notFound(const std::string& program, const std::string& what,
                           const std::string& application = {});
    static Report failed(const std::string& program, int status, const std::string& what,
                         const std::string& application = {});
    // `status` is 128 + the signal when a signal ended the program.

    using Reporter = std::function<void(const Report&)>;
    // Installs the reporter (an empty one brings back the standard output).
    static void setReporter(Reporter reporter);
    // Tells the reporter, on the main loop.
    static void report(const Report& report);
};

}  // namespace pelorin
