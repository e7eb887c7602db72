#pragma once
// The local certificate authority of the HTTPS preview. It keeps, in one
// folder of the application's data folder, an authority (a P-256 key and a
// certificate that may only sign certificates) and a leaf certificate for
// this machine's names and addresses, signed by it. The leaf is made again
// when the names change, when it is missing, expires within 30 days, does
// not match its key or was issued by another authority. A new authority is
// added to the user's NSS certificate databases (which browsers on Linux
// read) with certutil, when certutil is installed, in place of any earlier
// one of ours.
//
// The authority is trusted by the user's browsers, so it vouches only for
// what the preview serves: its name constraints permit the loopback names
// and addresses, names under .local, this machine's own host names and IPv4
// addresses and the private address ranges, and browsers refuse anything
// else it signed. It lasts two years and is made again (and trusted again)
// 90 days before it ends, when it names no constraints (an older
// version's) or when the machine's host name or IPv4 address is not among
// them; the leaf names only what the authority permits (a public IPv6
// address of the machine, which changes often, is left out).
//
// Every file is written atomically with mode 0600, as PEM text without a
// passphrase: the folder (0700) is this user's alone.
#include "preview/PreviewServer.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelorin {

class PreviewTLSManager {
  public:
    static constexpr std::string_view authorityCertificateFilename = "pelorinCA.pem";
    static constexpr std::string_view authorityKeyFilename = "pelorinCA-key.pem";
    static constexpr std::string_view leafCertificateFilename = "tlsCert.pem";
    static constexpr std::string_view leafKeyFilename = "tlsKey.pem";
    static constexpr std::string_view issuedNamesFilename = "tlsNames.txt";
    static constexpr std::string_view authorityNickname = "Pelorin Certificate Authority";

    static constexpr std::chrono::seconds authorityLifetime{63072000};  // 730 days
    // An authority that ends sooner than this is made again.
    static constexpr std::chrono::seconds authorityRenewalMargin{90 * 86400};
    // At most; never beyond the authority's end.
    static constexpr std::chrono::seconds leafLifetime{31536000};  // 365 days
    // A leaf that ends sooner than this is made again.
    static constexpr std::chrono::seconds leafRenewalMargin{30 * 86400};

    // "TLS" in the application's data folder.
    static std::filesystem::path defaultFolder();

    explicit PreviewTLSManager(std::filesystem::path folder);
    const std::filesystem::path& folder() const { return folder_; }

    // The leaf for these names and addresses (made, with the authority,
    // when needed). Throws PreviewTLSError.
    PreviewServer::TLSMaterial material(const std::vector<std::string>& hostnames,
                                        const std::vector<std::string>& ipAddresses) const;

    // Whether the authority's key file exists. Creates nothing.
    bool hasAuthority() const;
    // Removes every file this manager writes; failures (a missing file
    // among them) are ignored. Trust given to the old authority stays.
    void destroyAll() const;
    // Makes and stores a new authority (not yet trusted), permitted to sign
    // for these host names and IPv4 addresses besides the loopback and
    // private names, and returns its certificate as PEM text. Throws
    // PreviewTLSError.
    std::string generateAuthority(const std::vector<std::string>& hostnames = {},
                                  const std::vector<std::string>& ipAddresses = {}) const;

    // The name constraints of an authority made for these host names and
    // addresses, in OpenSSL's configuration syntax ("critical,permitted;
    // DNS:localhost,..."). Host names that are no plain ASCII DNS names, and
    // addresses other than IPv4 ones, are left out.
    static std::string nameConstraintsFor(const std::vector<std::string>& hostnames,
                                          const std::vector<std::string>& ipAddresses = {});
    // Whether a "dns:" or "ip:" entry of canonicalNameList lies within the
    // permitted names of the PEM authority `authorityPEM` (false when it
    // has no name constraints).
    static bool authorityPermits(const std::string& authorityPEM, const std::string& entry);

    enum class TrustOutcome { trusted, certutilMissing };
    // Trusts this manager's authority in the user's NSS databases (or those
    // set with setTrustDatabases). Throws PreviewTLSError::trustFailed.
    TrustOutcome trustAuthority() const;
    // Adds the authority certificate (PEM file) to each NSS database as
    // trusted for TLS servers, in place of earlier certificates under the
    // authority's nickname, creating the user's shared database when it is
    // missing. Throws PreviewTLSError::trustFailed when certutil fails.
    static TrustOutcome trust(const std::filesystem::path& certificateFile,
                              const std::vector<std::filesystem::path>& databases);
    // ~/.pki/nssdb (Chromium and most programs) and the database of every
    // Firefox profile.
    static std::vector<std::filesystem::path> userNSSDatabases();

    // "dns:" and "ip:" entries, sorted, without duplicates: always
    // dns:*.local, dns:localhost, ip:127.0.0.1 and ip:::1, then the given
    // names in lower case and the addresses that parse (a zone suffix cut).
    static std::vector<std::string> canonicalNameList(const std::vector<std::string>& hostnames,
                                                      const std::vector<std::string>& ipAddresses);
    // 4 octets of an IPv4 address text, else 16 of an IPv6 one.
    static std::optional<std::vector<std::uint8_t>> octets(std::string_view address);

    // When set, trust() is given these databases instead of the user's
    // (tests and isolated runs).
    void setTrustDatabases(std::vector<std::filesystem::path> databases) {
        trustDatabases_ = std::move(databases);
    }

  private:
    std::filesystem::path path(std::string_view name) const { return folder_ / name; }
    void createFolderIfNeeded() const;

    std::filesystem::path folder_;
    std::optional<std::vector<std::filesystem::path>> trustDatabases_;
};

}  // namespace pelorin
