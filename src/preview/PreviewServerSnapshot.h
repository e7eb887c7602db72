#pragma once
// Everything a preview request needs, fixed when the snapshot is made: the
// ports and host names in use, the served folder, the project's server
// settings and the ready bytes of the refresh preamble injected into pages.
// Network code reads only the snapshot it was handed; a new one replaces it
// whole. Immutable, so any thread may read it.
#include "preview/ExternalServerAddress.h"
#include "preview/PreviewPathResolver.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace pelorin {

class PreviewServerSnapshot {
  public:
    // A field added here is compared by servesTheSameAs().
    struct Inputs {
        bool useTLS = false;
        int httpPort = 5757;
        int webSocketPort = 5758;
        std::optional<std::string> bonjourHostname;
        std::optional<std::string> lanIPAddress;
        std::optional<std::string> documentRoot;  // the served folder
        std::optional<std::string> projectRoot;
        std::optional<ExternalServerAddress> externalServer;
        bool alwaysUseExternalServer = false;
        bool overrideExternalServerCSS = false;
        bool foldersFirstInDirectoryListing = false;
        std::int32_t browserSyncEventMask = 0;
        std::string clientScriptSource;
        std::string helpURL;
        std::string cspNonce;  // 24 characters, makeCSPNonce()
    };

    PreviewServerSnapshot() : PreviewServerSnapshot(Inputs{}) {}
    explicit PreviewServerSnapshot(Inputs inputs);

    bool useTLS() const { return in_.useTLS; }
    int httpPort() const { return in_.httpPort; }
    int webSocketPort() const { return in_.webSocketPort; }
    const std::optional<std::string>& bonjourHostname() const { return in_.bonjourHostname; }
    const std::optional<std::string>& lanIPAddress() const { return in_.lanIPAddress; }
    const std::optional<std::string>& documentRoot() const { return in_.documentRoot; }
    const std::optional<std::string>& projectRoot() const { return in_.projectRoot; }
    const std::optional<ExternalServerAddress>& externalServer() const { return in_.externalServer; }
    bool alwaysUseExternalServer() const { return in_.alwaysUseExternalServer; }
    bool overrideExternalServerCSS() const { return in_.overrideExternalServerCSS; }
    bool foldersFirstInDirectoryListing() const { return in_.foldersFirstInDirectoryListing; }
    const std::string& cspNonce() const { return in_.cspNonce; }
    const std::string& helpURL() const { return in_.helpURL; }
    // The refresh preamble, UTF-8.
    const std::string& injectionBytes() const { return injectionBytes_; }
    // The served folder's resolver, reaching into the project's folder;
    // made once for all the requests this snapshot answers. Only with a
    // served folder.
    const PreviewPathResolver& pathResolver() const { return *pathResolver_; }

    bool hasDocumentRoot() const { return in_.documentRoot && !in_.documentRoot->empty(); }
    // Whether both serve alike: every input but the nonce is the same.
    bool servesTheSameAs(const PreviewServerSnapshot& other) const;

    static constexpr std::string_view fallbackMIMEType = "text/plain";

    // The MIME type for a file extension, any case; "text/plain" when unknown.
    static std::string mimeType(std::string_view pathExtension);
    // The refresh script goes into files of these extensions (a name without
    // an extension included).
    static bool isInjectable(std::string_view pathExtension);
    // Files of these extensions need a server-side language.
    static bool requiresExternalServer(std::string_view pathExtension);
    // 24 random letters and digits, from the system's secure random source.
    static std::string makeCSPNonce();

    // Where the MIME table is read from on first use: "mimes.plist" in the
    // resources folder.
    static std::filesystem::path mimeTableFile();

  private:
    Inputs in_;
    std::string injectionBytes_;
    std::shared_ptr<const PreviewPathResolver> pathResolver_;
};

}  // namespace pelorin
