/*
 * Turns a set of inputs into an immutable snapshot: the constructor makes the path resolver and
 * joins the refresh preamble once, so requests later just read them. The static lookups by file
 * extension work on tables shared by the whole process, and they lowercase the extension before
 * looking. The MIME table comes from a plist on first use; the other two are fixed here. The nonce
 * has to be drawn before construction, since it is written into the preamble.
 */
#include "preview/PreviewServerSnapshot.h"

#include "platform/AsciiCase.h"
#include "platform/Paths.h"
#include "platform/Plist.h"

#include <openssl/rand.h>

#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <tuple>

namespace pelorin {

namespace {

// The empty entry stands for a name without an extension. Being here is independent of the table
// below: "php" is in both, "php5" needs a server but gets no script, "html" is the reverse.
const std::set<std::string, std::less<>>& injectableExtensions() {
    static const std::set<std::string, std::less<>> table = {"html",  "htm",  "xht", "php",  "xhtml",
                                                             "shtml", "shtm", "asp", "aspx", "cfm",
                                                             "cgi",   "jsp",  "pl",  "py",   ""};
    return table;
}

const std::set<std::string, std::less<>>& externalServerRequiredExtensions() {
    static const std::set<std::string, std::less<>> table = {"php", "php4", "php5", "asp",   "aspx", "cfm",
                                                             "cgi", "jsp",  "pl",   "shtml", "shtm", "py"};
    return table;
}

// All or nothing: one value that is not a string discards the entries read so far, so a damaged
// table shows as text/plain everywhere and not as a few odd types. Keys are stored as they stand
// while mimeType() looks up in lower case, so a key must be lower case to be found.
std::map<std::string, std::string, std::less<>> loadMIMETypes() {
    std::map<std::string, std::string, std::less<>> table;
    auto plist = readPlistFile(PreviewServerSnapshot::mimeTableFile());
    const Value::Dictionary* dictionary = plist ? plist->dictionaryPtr() : nullptr;
    bool valid = dictionary != nullptr;
    if (dictionary) {
        for (const auto& [key, value] : *dictionary) {
            const std::string* type = value.stringPtr();
            if (!type) {
                valid = false;
                break;
            }
            table.emplace(key, *type);
        }
    }
    if (!valid) {
        table.clear();
        std::cerr << "PreviewServerSnapshot could not load mimes.plist; every response will fall back to "
                  << PreviewServerSnapshot::fallbackMIMEType << "." << std::endl;
    }
    return table;
}

const std::map<std::string, std::string, std::less<>>& mimeTypes() {
    // Initialised once, even when several threads ask first at the same moment. A failed load is
    // kept too: the table stays empty until the process ends, and the message is printed once.
    static const auto table = loadMIMETypes();
    return table;
}

}  // namespace

bool PreviewServerSnapshot::servesTheSameAs(const PreviewServerSnapshot& other) const {
    auto served = [](const Inputs& in) {
        // Compared as tuples of references, so nothing is copied. The nonce is left out because it
        // differs between snapshots that are otherwise alike, and comparing it would make them
        // look changed.
        return std::tie(in.useTLS, in.httpPort, in.webSocketPort, in.bonjourHostname, in.lanIPAddress,
                        in.documentRoot, in.projectRoot, in.externalServer, in.alwaysUseExternalServer,
                        in.overrideExternalServerCSS, in.foldersFirstInDirectoryListing, in.browserSyncEventMask,
                        in.clientScriptSource, in.helpURL);
    };
    return served(in_) == served(other.in_);
}

std::filesystem::path PreviewServerSnapshot::mimeTableFile() { return resourcesDirectory() / "mimes.plist"; }

PreviewServerSnapshot::PreviewServerSnapshot(Inputs inputs) : in_(std::move(inputs)) {
    std::vector<std::string> reachable;
    // An empty project path counts as none, so the resolver is not given "" as a folder it may
    // reach into.
    if (in_.projectRoot && !in_.projectRoot->empty()) reachable.push_back(*in_.projectRoot);
    // Made even without a served folder, with "" as its root, so that pathResolver() has an object
    // to refer to. Copies of the snapshot share it.
    pathResolver_ = std::make_shared<const PreviewPathResolver>(in_.documentRoot.value_or(""), std::move(reachable));
    const std::string hostAddress = in_.lanIPAddress      ? *in_.lanIPAddress
                                    : in_.bonjourHostname ? *in_.bonjourHostname
                                                          : std::string("localhost");
    // Falls back to the address chosen above: with a LAN address and no Bonjour name both are the
    // LAN address, with neither both are "localhost".
    const std::string bonjourAddress = in_.bonjourHostname ? *in_.bonjourHostname : hostAddress;
    const std::string wsScheme = in_.useTLS ? "wss" : "ws";
    const std::string wsPort = std::to_string(in_.webSocketPort);
    const std::string httpPort = std::to_string(in_.httpPort);

    // Ends with a comma and a space, so another member has to follow; the unquoted number pnSEF
    // closes the list.
    auto entry = [](std::string_view key, const std::string& value) {
        return std::string(key) + ":\"" + value + "\", ";
    };
    std::string body = entry("pnrpwssp", wsPort) +
                       entry("pnrphna", wsScheme + "://" + hostAddress + ":" + wsPort) +
                       entry("pnrphnba", wsScheme + "://" + bonjourAddress + ":" + wsPort) +
                       entry("pnrislocal1", "://" + hostAddress + ":" + httpPort) +
                       entry("pnrislocal2", bonjourAddress + ":" + httpPort) +
                       "pnSEF:" + std::to_string(in_.browserSyncEventMask);

    injectionBytes_ = "<!--Temporary Pelorin addition to enable browser refreshing-->";
    injectionBytes_ += "<script type=\"text/javascript\" nonce=\"" + in_.cspNonce + "\">";
    injectionBytes_ += "var pnrpLibrary = {" + body + "};";
    injectionBytes_ += in_.clientScriptSource;
    injectionBytes_ += "</script>\n";
}

std::string PreviewServerSnapshot::mimeType(std::string_view pathExtension) {
    const auto& table = mimeTypes();
    auto found = table.find(asciiLowercased(pathExtension));
    return found == table.end() ? std::string(fallbackMIMEType) : found->second;
}

bool PreviewServerSnapshot::isInjectable(std::string_view pathExtension) {
    return injectableExtensions().contains(asciiLowercased(pathExtension));
}

bool PreviewServerSnapshot::requiresExternalServer(std::string_view pathExtension) {
    return externalServerRequiredExtensions().contains(asciiLowercased(pathExtension));
}

std::string PreviewServerSnapshot::makeCSPNonce() {
    static constexpr std::string_view alphabet =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // 248 is the largest multiple of 62 below 256; higher bytes are drawn again.
    std::string out;
    // 48 bytes for 24 characters make a second round unlikely, though the loop allows for it.
    // Without the rejection, bytes 248 to 255 would fall on remainders 0 to 7 and favour "a" to
    // "h". A byte of 130 leaves 6 and gives "g".
    while (out.size() < 24) {
        unsigned char bytes[48];
        // Failure throws, so no nonce is made from a buffer that was not filled.
        if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("the system random source failed");
        for (unsigned char b : bytes) {
            if (b >= 248) continue;
            out.push_back(alphabet[b % 62]);
            if (out.size() == 24) break;
        }
    }
    return out;
}

}  // namespace pelorin
