/*
 * Looks the code up in a switch over fixed texts. The views returned point at string literals, so
 * they stay valid for the whole run and the caller has nothing to copy or free.
 */
#include "platform/HTTPReasonPhrase.h"

namespace pelorin {

// Any int may be passed, also one that is no HTTP status, such as 0 or -1; it gets the empty text.
std::string_view httpReasonPhrase(int statusCode) {
    switch (statusCode) {
        case 100: return "Continue";
        case 200: return "OK";
        case 201: return "Created";
        case 202: return "Accepted";
        case 204: return "No Content";
        case 206: return "Partial Content";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 304: return "Not Modified";
        case 307: return "Temporary Redirect";
        case 308: return "Permanent Redirect";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 408: return "Request Timeout";
        case 409: return "Conflict";
        case 410: return "Gone";
        case 411: return "Length Required";
        case 412: return "Precondition Failed";
        case 413: return "Payload Too Large";
        case 415: return "Unsupported Media Type";
        case 416: return "Range Not Satisfiable";
        case 417: return "Expectation Failed";
        case 421: return "Misdirected Request";
        case 422: return "Unprocessable Entity";
        case 423: return "Locked";
        case 429: return "Too Many Requests";
        case 431: return "Request Header Fields Too Large";
        case 500: return "Internal Server Error";
        case 501: return "Not Implemented";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Timeout";
        case 505: return "HTTP Version Not Supported";
        case 508: return "Loop Detected";
        // A code without a case, such as 203, ends here, so a caller can tell by empty() that
        // there is no phrase. A server that begins to send another code needs a case for it above,
        // or its status line has no phrase.
        default: return "";
    }
}

}  // namespace pelorin
