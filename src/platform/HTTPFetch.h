#pragma once
// One blocking GET with libcurl, as the programs' few outside fetches make
// it: certificates verified, redirects followed only to the allowed
// schemes, no signals, the program's name as the only identifying header,
// and the body read into memory up to a limit. What each caller tells the
// user about a failure stays with the caller; this says what went wrong.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace pelorin {

struct HTTPFetch {
    struct Request {
        std::string address;
        // Schemes of the address and of any redirect, as libcurl names them.
        const char* protocols = "https";
        long maximumRedirects = 3;
        // The authorities to trust; empty: the system's.
        std::string trustedCertificate;
        // Bodies over this many bytes are refused.
        std::uint64_t maximumBodySize = 0;
        // Also refuse, before reading it, a body declared larger.
        bool refuseDeclaredOversize = false;
        // Zero: no limit of that kind.
        std::chrono::milliseconds timeLimit{0};
        std::chrono::milliseconds connectTimeLimit{0};
        // A transfer that receives nothing for this long ends; zero: never.
        std::chrono::seconds stallTimeLimit{0};
        // Ask for a compressed body (and read it uncompressed).
        bool acceptCompressed = false;
        // An HTTP error status fails the fetch instead of giving its body.
        bool failOnErrorStatus = false;
        // Told the bytes received so far as they come, on the calling
        // thread; answering false stops the transfer.
        std::function<bool(std::uint64_t received)> received;
    };

    enum class Outcome { arrived, notStarted, tooLarge, timedOut, stopped, failed };

    struct Result {
        Outcome outcome = Outcome::failed;
        std::string body;
        // The last reply's status; 0 when none came.
        long status = 0;
        // libcurl's words for a failure other than not starting.
        std::string error;
    };

    static Result get(const Request& request);

    // "https://" in any letter case, followed by something.
    static bool isHTTPSAddress(std::string_view address);
};

}  // namespace pelorin
