/*
 * Turns one JSON request text into one JSON reply text, and runs the loop that feeds it from a
 * socket. serve reads a frame, passes its payload to handle and writes the result back before it
 * reads again, so requests are answered one at a time and in order. handle picks a branch by the
 * method name and leaves the Markdown work to MarkdownRenderer. Trouble with a request comes back
 * as a reply; trouble with the socket ends the loop.
 */
#include "markdown/MarkdownService.h"

#include <signal.h>

#include <nlohmann/json.hpp>

#include "markdown/MarkdownRenderer.h"
#include "markdown/MarkdownWire.h"

namespace pelorin {

using nlohmann::json;

std::string MarkdownService::handle(const std::string& request) {
    // The false turns parse exceptions off: broken text gives a discarded value, which is not an
    // object and so gets the malformed-request reply.
    const json message = json::parse(request, nullptr, false);
    if (!message.is_object() || !message.contains("method") || !message["method"].is_string())
        return json{{"resultType", 3}, {"resultMessages", {"The Markdown compiler received a malformed request."}}}
            .dump();
    const std::string method = message["method"].get<std::string>();
    const json info = message.value("info", json::object());
    if (method == "renderForUI") {
        json reply = json::object();
        // Missing or non-text inputMD gives the same empty object as a failed rendering.
        if (info.is_object() && info.contains("inputMD") && info["inputMD"].is_string()) {
            if (auto html = MarkdownRenderer::renderForDisplay(info["inputMD"].get<std::string>()))
                reply["htmlString"] = *html;
        }
        // The replace handler puts U+FFFD in place of invalid UTF-8, where the default handler
        // would throw.
        return reply.dump(-1, ' ', false, json::error_handler_t::replace);
    }
    if (method == "compile" && info.is_object()) {
        const auto text = [&](const char* key) {
            // A value of the wrong type counts as missing, so a numeric path is caught by the
            // empty check below.
            return info.contains(key) && info[key].is_string() ? info[key].get<std::string>() : std::string();
        };
        const auto number = [&](const char* key) -> std::int64_t {
            return info.contains(key) && info[key].is_number_integer() ? info[key].get<std::int64_t>() : 0;
        };
        const std::string input = text("inputFilePath"), output = text("outputFilePath");
        if (input.empty() || output.empty())
            return json{{"resultType", 3},
                        {"resultMessages",
                         {"Compiling failed because this file's input path or output path was missing."}}}
                .dump();
        const MarkdownRenderer::Result result = MarkdownRenderer::compile(
            input, output, static_cast<int>(number("outputFormat")), number("optionsFlag"), text("projectFolderPath"));
        return json{{"resultType", result.resultType}, {"resultMessages", result.messages}}.dump(
            -1, ' ', false, json::error_handler_t::replace);
    }
    return json{{"resultType", 3}, {"resultMessages", {"The Markdown compiler does not know \"" + method + "\"."}}}
        .dump(-1, ' ', false, json::error_handler_t::replace);
}

int MarkdownService::serve(int fd) {
    ::signal(SIGPIPE, SIG_IGN);
    for (;;) {
        std::string request;
        const MarkdownWire::Status read = MarkdownWire::readFrame(fd, request);
        // A peer that closes while a request is awaited is the normal end; one that is gone when
        // the reply is written gives 1.
        if (read == MarkdownWire::Status::closed) return 0;
        if (read != MarkdownWire::Status::ok) return 1;
        if (MarkdownWire::writeFrame(fd, handle(request)) != MarkdownWire::Status::ok) return 1;
    }
}

}  // namespace pelorin
