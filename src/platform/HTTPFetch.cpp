/*
 * Runs one blocking transfer per call on a libcurl handle of its own and gathers the body in
 * memory. The request's limits become options of the handle, while two callbacks share a Body on
 * the stack of `get`: one collects bytes up to the maximum, the other lets the caller stop the
 * transfer. Curl's result code and the Body's flag together then decide the outcome.
 */
#include "platform/HTTPFetch.h"

#include <curl/curl.h>

#include <mutex>

#include "platform/AsciiCase.h"

namespace pelorin {

namespace {

struct Body {
    std::string bytes;
    std::uint64_t maximum = 0;
    bool tooLarge = false;
    // Points into the caller's request, and stays null when no callback was given; reportProgress
    // is installed only when it is set.
    const std::function<bool(std::uint64_t)>* received = nullptr;
};

std::size_t appendBody(char* data, std::size_t size, std::size_t count, void* user) {
    Body& body = *static_cast<Body*>(user);
    const std::size_t n = size * count;
    // A body of exactly the maximum passes: with 8 of 10 bytes held, a piece of 2 is taken and one
    // of 3 is refused whole.
    if (body.bytes.size() + n > body.maximum) {
        body.tooLarge = true;
        // Taking fewer bytes than offered makes curl end the transfer with a general write error,
        // so the flag has to carry the reason.
        return 0;
    }
    body.bytes.append(data, n);
    return n;
}

int reportProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const Body& body = *static_cast<const Body*>(user);
    // Reports the bytes kept so far, after any decompression, rather than curl's own counts; a
    // nonzero return makes curl abort.
    return (*body.received)(body.bytes.size()) ? 0 : 1;
}

}  // namespace

HTTPFetch::Result HTTPFetch::get(const Request& request) {
    Result result;
    static std::once_flag once;
    // Global setup has to come before the first handle, and once even when several threads fetch
    // at the same time.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    CURL* curl = curl_easy_init();
    if (!curl) {
        result.outcome = Outcome::notStarted;
        return result;
    }
    Body body;
    body.maximum = request.maximumBodySize;
    char errorText[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(curl, CURLOPT_URL, request.address.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, request.protocols);
    // Holds redirects to the same protocols as the first address.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, request.protocols);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, request.maximumRedirects);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    // 2 requires the certificate to name the host being contacted.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!request.trustedCertificate.empty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, request.trustedCertificate.c_str());
    // Keeps curl from using signals for its timeouts, which would affect the whole process and its
    // other threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    if (request.acceptCompressed) curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    // A limit of zero is not passed on, here and below, which leaves curl's default in force.
    if (request.timeLimit.count() > 0)
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeLimit.count()));
    if (request.connectTimeLimit.count() > 0)
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connectTimeLimit.count()));
    if (request.stallTimeLimit.count() > 0) {
        // Slow but alive transfers go on; a stalled one ends.
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.stallTimeLimit.count()));
    }
    // Ends the transfer early when the server declares too large a size; appendBody still catches
    // a body of undeclared size.
    if (request.refuseDeclaredOversize)
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maximumBodySize));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &appendBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    if (request.received) {
        body.received = &request.received;
        // Curl calls no progress function unless this is switched off.
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &reportProgress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &body);
    }
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Pelorin");
    // Statuses of 400 and above then end as `failed`; without it they count as `arrived`, and the
    // caller has to look at `status`.
    if (request.failOnErrorStatus) curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    const CURLcode code = curl_easy_perform(curl);
    // Has to be read before the handle is cleaned up, and is filled in for failures too; it is 0
    // when no response came.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
    curl_easy_cleanup(curl);
    if (code == CURLE_OK) {
        result.outcome = Outcome::arrived;
        result.body = std::move(body.bytes);
        return result;
    }
    // The flag is tested as well as curl's code because a body that outgrew the maximum on the way
    // shows only as a write error.
    result.outcome = code == CURLE_ABORTED_BY_CALLBACK                      ? Outcome::stopped
                     : body.tooLarge || code == CURLE_FILESIZE_EXCEEDED    ? Outcome::tooLarge
                     : code == CURLE_OPERATION_TIMEDOUT                    ? Outcome::timedOut
                                                                           : Outcome::failed;
    result.error = errorText[0] ? std::string(errorText) : std::string(curl_easy_strerror(code));
    return result;
}

bool HTTPFetch::isHTTPSAddress(std::string_view address) {
    constexpr std::string_view scheme = "https://";
    // The scheme alone, 8 characters, is not an address: something must follow it.
    return address.size() > scheme.size() && equalsIgnoringASCIICase(address.substr(0, scheme.size()), scheme);
}

}  // namespace pelorin
