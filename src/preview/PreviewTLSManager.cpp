/*
 * Keeps a local certificate authority and a server certificate signed by it in one folder, and
 * hands the preview server the paths of that leaf and its key. material() drives the work: it
 * builds a sorted name list, makes or replaces the authority, has certutil put it into the
 * browsers' databases, then reuses the leaf on disk or signs a new one. What lasts between calls
 * lives in the stored files, and the issued names file ties the leaf to its names. OpenSSL
 * failures travel through the helpers as std::runtime_error and leave generateAuthority() and
 * material() as PreviewTLSError.
 */
#include "preview/PreviewTLSManager.h"

#include "platform/AsciiCase.h"
#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "preview/PreviewTLSError.h"

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <iostream>
#include <memory>
#include <set>

namespace pelorin {

namespace fs = std::filesystem;

namespace {

// Overload resolution picks the matching free function, so one deleter type serves several OpenSSL
// handles, and an exception halfway through building a certificate still releases what was made so
// far.
struct Free {
    void operator()(X509* p) const { X509_free(p); }
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(BIO* p) const { BIO_free(p); }
    void operator()(BIGNUM* p) const { BN_free(p); }
    void operator()(X509_EXTENSION* p) const { X509_EXTENSION_free(p); }
    void operator()(GENERAL_NAMES* p) const { GENERAL_NAMES_free(p); }
    void operator()(NAME_CONSTRAINTS* p) const { NAME_CONSTRAINTS_free(p); }
};
using X509Ptr = std::unique_ptr<X509, Free>;
using KeyPtr = std::unique_ptr<EVP_PKEY, Free>;
using BIOPtr = std::unique_ptr<BIO, Free>;

// Values of both subjects.
constexpr const char* subjectCountry = "US";
constexpr const char* subjectState = "CA";
constexpr const char* subjectLocality = "San Francisco";
constexpr const char* subjectOrganization = "Mirrowdale";
constexpr const char* authorityCommonName = "Pelorin Certificate Authority";
constexpr const char* leafCommonName = "Pelorin Temporary TLS Certificate";

// The first OpenSSL error in words, or `fallback`.
std::string openSSLError(const std::string& fallback) {
    // The queue belongs to the thread and gives its oldest entry first, which is usually the root
    // cause. Clearing the rest keeps a later failure from being reported with this one's text.
    unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) return fallback;
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return fallback + " (" + text + ")";
}

// Runs a PEM writer against a memory BIO and copies the result out, because BIO_get_mem_data only
// lends a pointer that dies with the BIO. The writer must return 1 on success, as OpenSSL's
// PEM_write_bio functions do.
std::string toPEM(const std::function<int(BIO*)>& write) {
    BIOPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || write(bio.get()) != 1) throw std::runtime_error(openSSLError("PEM encoding failed"));
    char* data = nullptr;
    long length = BIO_get_mem_data(bio.get(), &data);
    std::string text(data, static_cast<std::size_t>(length));
    // The files end with the END line, without a line feed.
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

std::string certificatePEM(X509* certificate) {
    return toPEM([certificate](BIO* bio) { return PEM_write_bio_X509(bio, certificate); });
}

std::string keyPEM(EVP_PKEY* key) {
    return toPEM([key](BIO* bio) {
        // No cipher and no passphrase are given, so the key comes out unencrypted. What guards it
        // on disk is the 0600 mode set by writeFile.
        return PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    });
}

// Gives null instead of throwing when the text holds no certificate, and each caller decides what
// that means: authorityPermits answers no, readAuthority reports damage, and current() has a new
// leaf issued.
X509Ptr readCertificate(const std::string& text) {
    BIOPtr bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
    return X509Ptr(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
}

KeyPtr readKey(const std::string& text) {
    BIOPtr bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
    // An empty passphrase: an encrypted key is refused, never prompted for.
    return KeyPtr(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, const_cast<char*>(""))
                      : nullptr);
}

// Each call draws a fresh key, so a renewed leaf or authority does not carry on with the key of
// the one it replaces.
KeyPtr makeKey() {
    KeyPtr key(EVP_EC_gen("P-256"));
    if (!key) throw std::runtime_error(openSSLError("A P-256 key could not be made"));
    return key;
}

// Random serials need no stored counter, and 159 random bits make a repeat under one issuer
// practically impossible. If the top bit stayed set, a first byte such as 0xFF would gain a
// leading zero byte in DER and the number would take 21 octets; masked to 0x7F it takes 20.
void setSerialNumber(X509* certificate) {
    unsigned char bytes[20];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        throw std::runtime_error(openSSLError("The random source failed"));
    bytes[0] &= 0x7F;  // positive, and at most 20 octets once encoded
    std::unique_ptr<BIGNUM, Free> number(BN_bin2bn(bytes, sizeof bytes, nullptr));
    // The number is written into the serial object the certificate already owns, so only the
    // BIGNUM is left to free here.
    if (!number || !BN_to_ASN1_INTEGER(number.get(), X509_get_serialNumber(certificate)))
        throw std::runtime_error(openSSLError("The serial number could not be set"));
}

// Authority and leaf share every entry but the common name. That one difference keeps the leaf's
// subject unlike its issuer, so a verifier does not take the leaf for a self-signed certificate.
void setSubject(X509_NAME* name, const char* commonName) {
    auto add = [name](int nid, const char* value) {
        // The first -1 lets OpenSSL measure the string, the second appends the entry after those
        // already there, and the 0 starts a new relative name for it, so the subject keeps the
        // order of the calls below.
        if (X509_NAME_add_entry_by_NID(name, nid, MBSTRING_UTF8,
                                       reinterpret_cast<const unsigned char*>(value), -1, -1, 0) != 1)
            throw std::runtime_error(openSSLError("The certificate's subject could not be written"));
    };
    add(NID_countryName, subjectCountry);
    add(NID_stateOrProvinceName, subjectState);
    add(NID_localityName, subjectLocality);
    add(NID_organizationName, subjectOrganization);
    add(NID_commonName, commonName);
}

// The value is in OpenSSL's configuration syntax, where a leading "critical" marks an extension
// that a verifier must understand or refuse the certificate. For the self-signed authority, issuer
// and certificate are the same object.
void addExtension(X509* certificate, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    // The context starts uninitialised, and X509V3_set_ctx does not set its configuration
    // database. Without this line a value that refers to a section could follow a stray pointer.
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    std::unique_ptr<X509_EXTENSION, Free> extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value));
    // X509_add_ext stores a copy, so the extension made here is still ours and is freed on return.
    if (!extension || X509_add_ext(certificate, extension.get(), -1) != 1)
        throw std::runtime_error(openSSLError("A certificate extension could not be written"));
}

// The private address ranges (and loopback) the authority may vouch for, as
// address and mask.
constexpr const char* permittedAddressRanges[] = {"127.0.0.0/255.0.0.0",
                                                  "10.0.0.0/255.0.0.0",
                                                  "172.16.0.0/255.240.0.0",
                                                  "192.168.0.0/255.255.0.0",
                                                  "169.254.0.0/255.255.0.0",
                                                  "100.64.0.0/255.192.0.0",
                                                  "::1/ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff",
                                                  "fc00::/fe00::",
                                                  "fe80::/ffc0::"};

// Throws for a host name that cannot go into a certificate.
void checkWritable(const std::string& host) {
    // Certificate DNS names are IA5 strings, which hold seven-bit characters only: "ü" in UTF-8
    // starts with 0xC3 and is refused. A line feed, 0x0A, is refused too; it would split the entry
    // in two when the issued names file is read back.
    for (unsigned char c : host)
        if (c >= 0x80 || c < 0x20)
            throw std::runtime_error("The host name \"" + host +
                                     "\" cannot be written into a certificate: it holds a character outside "
                                     "ASCII.");
}

// A plain DNS name, lower case: letters, digits, hyphens and inner dots.
std::optional<std::string> plainDNSName(const std::string& host) {
    // "MyBox.Example." becomes "mybox.example", while "*.local" and "my_box" give nullopt. A name
    // turned away here gets no constraint of its own, and material() does not replace the
    // authority on its account.
    std::string name = asciiLowercased(host);
    while (!name.empty() && name.back() == '.') name.pop_back();
    // A name made only of dots is empty by now. 253 characters is the longest a DNS name can be in
    // text form.
    if (name.empty() || name.size() > 253 || name.front() == '.' || name.find("..") != std::string::npos)
        return std::nullopt;
    // The result is spliced into a comma-separated constraint list, so a comma or semicolon let
    // through here would change the list's meaning.
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.')) return std::nullopt;
    return name;
}

// Whether `host` ("*.x" as any name under x) falls under the constraint
// `base` (a name and every name under it; ".x" only those under it).
bool dnsWithin(std::string host, std::string base) {
    host = asciiLowercased(host);
    base = asciiLowercased(base);
    // A wildcard is tested through a sample name: "*.local" becomes "a.local", which falls under
    // the base "local".
    if (host.rfind("*.", 0) == 0) host = "a" + host.substr(1);
    if (base.empty()) return true;
    // The size test keeps the bare base out: ".local" covers "a.local" but not ".local" itself.
    if (base.front() == '.') return host.size() > base.size() && host.ends_with(base);
    // Adding the dot before comparing endings makes the match stop at a label boundary, so
    // "notlocal" is not taken for a name under "local".
    return host == base || (host.size() > base.size() && host.ends_with("." + base));
}

// Answers whether at least one subtree of the entry's own type covers it; subtrees of other types
// are passed over. The entry must start with "dns:" or "ip:", since whatever is not a DNS entry is
// parsed as an address from its fourth character on.
bool withinSubtrees(const STACK_OF(GENERAL_SUBTREE) * subtrees, const std::string& entry) {
    const bool dns = entry.rfind("dns:", 0) == 0;
    const std::optional<std::vector<std::uint8_t>> address =
        dns ? std::nullopt : PreviewTLSManager::octets(std::string_view(entry).substr(3));
    for (int i = 0; i < sk_GENERAL_SUBTREE_num(subtrees); ++i) {
        const GENERAL_SUBTREE* subtree = sk_GENERAL_SUBTREE_value(subtrees, i);
        const GENERAL_NAME* base = subtree ? subtree->base : nullptr;
        if (!base) continue;
        if (dns && base->type == GEN_DNS) {
            const ASN1_IA5STRING* text = base->d.dNSName;
            if (dnsWithin(entry.substr(4),
                          std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(text)),
                                      static_cast<std::size_t>(ASN1_STRING_length(text)))))
                return true;
        } else if (address && base->type == GEN_IPADD) {
            const ASN1_OCTET_STRING* range = base->d.iPAddress;
            const std::size_t length = static_cast<std::size_t>(ASN1_STRING_length(range));
            // A range holds the address and then a mask of equal length, so it takes 8 bytes for
            // IPv4 and 32 for IPv6. Comparing lengths therefore also keeps the two families apart.
            if (length != 2 * address->size()) continue;
            const unsigned char* bytes = ASN1_STRING_get0_data(range);
            bool inside = true;
            for (std::size_t k = 0; k < address->size() && inside; ++k)
                inside =
                    ((*address)[k] & bytes[address->size() + k]) == (bytes[k] & bytes[address->size() + k]);
            if (inside) return true;
        }
    }
    return false;
}

// Turns the "dns:" and "ip:" entries into the list browsers match a site's address against. Each
// GENERAL_NAME is a raw pointer until it is pushed onto the list, so every early way out of the
// loop body has to free it first.
void addSubjectAlternativeNames(X509* certificate, const std::vector<std::string>& names) {
    std::unique_ptr<GENERAL_NAMES, Free> general(sk_GENERAL_NAME_new_null());
    for (const auto& entry : names) {
        GENERAL_NAME* name = GENERAL_NAME_new();
        if (entry.rfind("dns:", 0) == 0) {
            const std::string host = entry.substr(4);
            try {
                checkWritable(host);
            } catch (...) {
                GENERAL_NAME_free(name);
                throw;
            }
            ASN1_IA5STRING* text = ASN1_IA5STRING_new();
            ASN1_STRING_set(text, host.data(), static_cast<int>(host.size()));
            // The set0 call hands the string over to the name, which frees it from then on; it
            // must not be freed here as well.
            GENERAL_NAME_set0_value(name, GEN_DNS, text);
        } else if (entry.rfind("ip:", 0) == 0) {
            auto bytes = PreviewTLSManager::octets(entry.substr(3));
            if (!bytes) {
                GENERAL_NAME_free(name);
                continue;
            }
            ASN1_OCTET_STRING* octets = ASN1_OCTET_STRING_new();
            ASN1_OCTET_STRING_set(octets, bytes->data(), static_cast<int>(bytes->size()));
            GENERAL_NAME_set0_value(name, GEN_IPADD, octets);
        } else {
            GENERAL_NAME_free(name);
            continue;
        }
        sk_GENERAL_NAME_push(general.get(), name);
    }
    // The list is encoded into the certificate and stays ours to free. X509V3_ADD_DEFAULT fails if
    // the extension is already present, so this can run only once for a certificate.
    if (X509_add1_ext_i2d(certificate, NID_subject_alt_name, general.get(), 0, X509V3_ADD_DEFAULT) != 1)
        throw std::runtime_error(openSSLError("The certificate's names could not be written"));
}

// Validity starts now and ends after `lifetime`, or at `notLaterThan` if that comes sooner: with a
// lifetime of 200 days and an authority that has 100 left, the leaf gets 100. The authority itself
// passes no limit.
void setValidity(X509* certificate, std::chrono::seconds lifetime, const ASN1_TIME* notLaterThan = nullptr) {
    if (!X509_gmtime_adj(X509_getm_notBefore(certificate), 0) ||
        !X509_gmtime_adj(X509_getm_notAfter(certificate), static_cast<long>(lifetime.count())))
        throw std::runtime_error(openSSLError("The certificate's validity could not be set"));
    // A certificate outlives not the authority that signed it.
    if (notLaterThan && ASN1_TIME_compare(X509_get0_notAfter(certificate), notLaterThan) > 0 &&
        !X509_set1_notAfter(certificate, notLaterThan))
        throw std::runtime_error(openSSLError("The certificate's validity could not be set"));
}

// X509_sign returns the signature's size, so success is a positive number rather than 1. Signing
// has to be the last step, because a field changed afterwards would no longer match the signature.
void sign(X509* certificate, EVP_PKEY* key) {
    if (X509_sign(certificate, key, EVP_sha256()) <= 0)
        throw std::runtime_error(openSSLError("The certificate could not be signed"));
}

// Both halves are filled together by readAuthority in material(), which also checks that they
// belong to each other before anything is signed.
struct Authority {
    X509Ptr certificate;
    KeyPtr key;
};

std::optional<std::string> readText(const fs::path& path) { return AtomicFile::read(path); }

// With the error_code overload a path that is missing or cannot be examined counts as no file
// instead of throwing.
bool isRegularFile(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// Empty lines are dropped, so a trailing line feed makes no difference and "a\n\nb" gives "a" and
// "b". Empty text gives an empty list.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string trimmed(const std::string& text) {
    auto begin = text.find_first_not_of(" \t\r\n");
    // Text of nothing but white space ends here; substr would throw if it were given npos as its
    // start.
    if (begin == std::string::npos) return {};
    return text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
}

}  // namespace

fs::path PreviewTLSManager::defaultFolder() { return applicationSupportDirectory() / "TLS"; }

PreviewTLSManager::PreviewTLSManager(fs::path folder) : folder_(std::move(folder)) {}

// Failures of either step become folderUnavailable, so callers meet one kind of error for the
// folder. The parent is made first, and a bare relative name has none to make.
void PreviewTLSManager::createFolderIfNeeded() const {
    try {
        if (folder_.has_parent_path()) fs::create_directories(folder_.parent_path());
        claimPrivateDirectory(folder_);
    } catch (const std::exception& error) {
        throw PreviewTLSError::folderUnavailable(error.what());
    }
}

// Written atomically, then given mode 0600 whatever mode a file it replaced
// had.
static void writeFile(const fs::path& path, const std::string& text) {
    AtomicFile::Options options;
    options.newFileMode = 0600;
    std::string error;
    if (!AtomicFile::write(path, text, options, &error))
        throw PreviewTLSError::generationFailed("Could not write " + path.filename().string() + ": " + error);
    if (::chmod(path.c_str(), 0600) != 0)
        throw PreviewTLSError::generationFailed("Could not write " + path.filename().string() + ": " +
                                                std::strerror(errno));
}

// The key file alone decides. If it is there and the certificate is gone, material() reports the
// damage instead of quietly making a new authority.
bool PreviewTLSManager::hasAuthority() const { return isRegularFile(path(authorityKeyFilename)); }

// Removes files only and passes over those that are absent. Entries in the browsers' databases
// stay until trust() next deletes them by nickname.
void PreviewTLSManager::destroyAll() const {
    for (auto name : {authorityCertificateFilename, authorityKeyFilename, leafCertificateFilename,
                      leafKeyFilename, issuedNamesFilename}) {
        std::error_code ignored;
        fs::remove(path(name), ignored);
    }
}

std::string PreviewTLSManager::nameConstraintsFor(const std::vector<std::string>& hostnames,
                                                  const std::vector<std::string>& ipAddresses) {
    // These two cover the names canonicalNameList adds for every machine, "*.local" and
    // "localhost". For a host "MyBox" the list then begins
    // "critical,permitted;DNS:local,permitted;DNS:localhost,permitted;DNS:mybox", sorted by the
    // set, with the address ranges after it.
    std::set<std::string> names{"localhost", "local"};
    for (const std::string& host : hostnames)
        if (std::optional<std::string> name = plainDNSName(host)) names.insert(*name);
    std::string text = "critical";
    for (const std::string& name : names) text += ",permitted;DNS:" + name;
    for (const char* range : permittedAddressRanges) text += std::string(",permitted;IP:") + range;
    // The machine's own IPv4 addresses, each alone (written as parsed).
    std::set<std::string> own;
    // Only IPv4 addresses get an entry of their own. An IPv6 address outside the fixed ranges is
    // therefore not covered, and material() leaves it out of the leaf.
    for (const std::string& address : ipAddresses)
        if (std::optional<std::vector<std::uint8_t>> bytes = octets(address); bytes && bytes->size() == 4) {
            char written[INET_ADDRSTRLEN] = {};
            if (::inet_ntop(AF_INET, bytes->data(), written, sizeof written)) own.insert(written);
        }
    for (const std::string& address : own) text += ",permitted;IP:" + address + "/255.255.255.255";
    return text;
}

// Leans towards no: an unreadable authority, one without name constraints and one without a
// permitted list all give false. The same holds for an entry whose type has no matching permitted
// subtree.
bool PreviewTLSManager::authorityPermits(const std::string& authorityPEM, const std::string& entry) {
    X509Ptr authority = readCertificate(authorityPEM);
    if (!authority) {
        ERR_clear_error();
        return false;
    }
    std::unique_ptr<NAME_CONSTRAINTS, Free> constraints(static_cast<NAME_CONSTRAINTS*>(
        X509_get_ext_d2i(authority.get(), NID_name_constraints, nullptr, nullptr)));
    ERR_clear_error();
    if (!constraints || !constraints->permittedSubtrees) return false;
    // Exclusions are looked at first because they win over a permitted subtree that covers the
    // same name.
    if (constraints->excludedSubtrees && withinSubtrees(constraints->excludedSubtrees, entry)) return false;
    return withinSubtrees(constraints->permittedSubtrees, entry);
}

std::string PreviewTLSManager::generateAuthority(const std::vector<std::string>& hostnames,
                                                 const std::vector<std::string>& ipAddresses) const {
    createFolderIfNeeded();
    // Both texts are finished in memory before a file is touched, so a failure inside OpenSSL
    // leaves the stored authority as it was.
    std::string certificateText;
    std::string keyText;
    try {
        KeyPtr key = makeKey();
        X509Ptr certificate(X509_new());
        X509_set_version(certificate.get(), X509_VERSION_3);
        setSerialNumber(certificate.get());
        setValidity(certificate.get(), authorityLifetime);
        setSubject(X509_get_subject_name(certificate.get()), authorityCommonName);
        // Subject and issuer are the same name, which makes the certificate self-signed. The
        // subject must be filled in before this line, as the name is copied at this moment.
        X509_set_issuer_name(certificate.get(), X509_get_subject_name(certificate.get()));
        X509_set_pubkey(certificate.get(), key.get());
        // For signing certificates only.
        addExtension(certificate.get(), certificate.get(), NID_basic_constraints,
                     "critical,CA:TRUE,pathlen:0");
        // The pathlen:0 above lets this authority sign leaves but no further authority beneath it.
        // keyCertSign is the usage a verifier looks for on the key that signed a certificate.
        addExtension(certificate.get(), certificate.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
        // Only for what the preview serves.
        addExtension(certificate.get(), certificate.get(), NID_name_constraints,
                     nameConstraintsFor(hostnames, ipAddresses).c_str());
        sign(certificate.get(), key.get());
        certificateText = certificatePEM(certificate.get());
        keyText = keyPEM(key.get());
    } catch (const std::runtime_error& error) {
        throw PreviewTLSError::generationFailed(error.what());
    }
    // The key is written second because hasAuthority looks for it: if a first run stops between
    // the two writes, the next call finds no key and starts over.
    writeFile(path(authorityCertificateFilename), certificateText);
    writeFile(path(authorityKeyFilename), keyText);
    // The next material() issues a leaf under the new authority.
    std::error_code ignored;
    // Without this file current() answers false at its first test, though the old leaf and its key
    // are still on disk.
    fs::remove(path(issuedNamesFilename), ignored);
    return certificateText;
}

// The result carries paths, not contents, so the files must stay in place for as long as the
// server needs to read them. A missing certutil is not an error here: the outcome of
// trustAuthority() is ignored and the leaf is still issued.
PreviewServer::TLSMaterial PreviewTLSManager::material(const std::vector<std::string>& hostnames,
                                                       const std::vector<std::string>& ipAddresses) const {
    createFolderIfNeeded();
    const auto names = canonicalNameList(hostnames, ipAddresses);
    // Names are checked before anything is generated, so a host name that cannot be written does
    // not leave behind a new authority or a changed browser database.
    try {
        for (const std::string& entry : names)
            if (entry.rfind("dns:", 0) == 0) checkWritable(entry.substr(4));
    } catch (const std::runtime_error& error) {
        throw PreviewTLSError::generationFailed(error.what());
    }

    if (!hasAuthority()) {
        generateAuthority(hostnames, ipAddresses);
        trustAuthority();
    }

    // A damaged authority is reported, never replaced here.
    Authority authority;
    std::string authorityText;
    // Fills `authority` and `authorityText` as a pair. It runs again after a replacement;
    // otherwise the steps below would test names and sign with the old authority.
    auto readAuthority = [&] {
        const std::string prefix = "The stored Certificate Authority could not be read: ";
        auto certificateText = readText(path(authorityCertificateFilename));
        auto keyText = readText(path(authorityKeyFilename));
        if (!certificateText)
            throw PreviewTLSError::generationFailed(prefix + "the certificate file is missing.");
        if (!keyText) throw PreviewTLSError::generationFailed(prefix + "the key file is missing.");
        authority.certificate = readCertificate(*certificateText);
        authority.key = readKey(*keyText);
        if (!authority.certificate)
            throw PreviewTLSError::generationFailed(prefix + "the certificate is not valid PEM.");
        if (!authority.key) throw PreviewTLSError::generationFailed(prefix + "the key is not valid PEM.");
        ERR_clear_error();
        // A leaf signed with a key that does not fit the certificate would fail in every browser,
        // so the mismatch is reported here, where the cause is still known.
        if (X509_check_private_key(authority.certificate.get(), authority.key.get()) != 1) {
            ERR_clear_error();
            throw PreviewTLSError::generationFailed(prefix + "the key does not belong to the certificate.");
        }
        authorityText = *certificateText;
        // The key stays this user's alone, whatever changed its mode.
        struct stat st {};
        // The mask 077 picks out the group and other bits: mode 0640 leaves 040 and is set back to
        // 0600, while 0400 leaves 0 and is kept.
        if (::stat(path(authorityKeyFilename).c_str(), &st) == 0 && (st.st_mode & 077) != 0)
            ::chmod(path(authorityKeyFilename).c_str(), 0600);
    };
    readAuthority();

    // An authority that can vouch for any site (an older version's), that
    // ends soon, or that does not cover this machine's host name, is made
    // again and trusted in place of the old one.
    const char* replacing = nullptr;
    {
        // An authority counts as ending soon once its end is at or before now plus the margin.
        // X509_cmp_time returns 0 for a date it cannot read, and the <= 0 below treats that as a
        // reason to replace as well.
        time_t limit = std::time(nullptr) + static_cast<time_t>(authorityRenewalMargin.count());
        std::unique_ptr<NAME_CONSTRAINTS, Free> constraints(static_cast<NAME_CONSTRAINTS*>(
            X509_get_ext_d2i(authority.certificate.get(), NID_name_constraints, nullptr, nullptr)));
        ERR_clear_error();
        if (!constraints)
            replacing = "it was made without name constraints, and could vouch for any site";
        else if (X509_cmp_time(X509_get0_notAfter(authority.certificate.get()), &limit) <= 0)
            replacing = "it ends within 90 days";
        else
            for (const std::string& entry : names) {
                // Every host name the leaf may name, and every IPv4 address.
                const bool dns = entry.rfind("dns:", 0) == 0;
                // Skips what a new authority would cover no better: nameConstraintsFor adds
                // entries only for plain DNS names and IPv4 addresses, so counting the others
                // could have the authority made again on every call. Dereferencing octets() relies
                // on canonicalNameList having kept only addresses that parse.
                if (dns ? !plainDNSName(entry.substr(4)) : octets(entry.substr(3))->size() != 4) continue;
                if (!authorityPermits(authorityText, entry))
                    replacing = dns ? "it does not cover this machine's host name"
                                    : "it does not cover this machine's address";
            }
    }
    if (replacing) {
        std::cerr << "Pelorin made its Certificate Authority again, because " << replacing << "."
                  << std::endl;
        // The new constraints are built from the same host names and addresses that were just
        // tested, so the next call finds them covered. Trusting comes after generating, since
        // certutil imports the certificate file written there.
        generateAuthority(hostnames, ipAddresses);
        trustAuthority();
        readAuthority();
    }

    // Only what the authority may vouch for: a browser refuses a leaf that
    // names anything else (a public address of the machine, say).
    std::vector<std::string> permitted;
    // Filtering keeps the sorted order of `names`, which current() depends on when it compares
    // this list with the stored one.
    for (const std::string& entry : names)
        if (authorityPermits(authorityText, entry)) permitted.push_back(entry);

    PreviewServer::TLSMaterial result{path(leafCertificateFilename).string(), path(leafKeyFilename).string()};

    // The leaf on disk serves while it names the same, belongs to its key,
    // was signed by this authority and lasts beyond the renewal margin.
    auto current = [&] {
        auto issued = readText(path(issuedNamesFilename));
        // The comparison is exact, order included, so one name added or removed since the last
        // issue is enough for a new leaf.
        if (!issued || splitLines(*issued) != permitted) return false;
        auto certificateText = readText(path(leafCertificateFilename));
        auto keyText = readText(path(leafKeyFilename));
        if (!certificateText || !keyText) return false;
        X509Ptr leaf = readCertificate(*certificateText);
        KeyPtr key = readKey(*keyText);
        // X509_check_issued compares names and extensions but not the signature. As each authority
        // made here bears the same subject, only X509_verify tells a leaf of a former authority
        // from one of the present authority. The null tests come first so that the calls after
        // them get real objects.
        bool ok = leaf && key && X509_check_private_key(leaf.get(), key.get()) == 1 &&
                  X509_check_issued(authority.certificate.get(), leaf.get()) == X509_V_OK &&
                  X509_verify(leaf.get(), X509_get0_pubkey(authority.certificate.get())) == 1;
        if (ok) {
            time_t limit = std::time(nullptr) + static_cast<time_t>(leafRenewalMargin.count());
            // Here the end must lie strictly beyond the limit, and the 0 for an unreadable date
            // counts as not current, so the leaf is issued again.
            ok = X509_cmp_time(X509_get0_notAfter(leaf.get()), &limit) > 0;
        }
        // Failed checks leave entries in OpenSSL's queue, which openSSLError would later report as
        // the cause of something unrelated.
        ERR_clear_error();
        return ok;
    };
    if (current()) return result;

    std::string certificateText;
    std::string keyText;
    try {
        KeyPtr key = makeKey();
        X509Ptr leaf(X509_new());
        X509_set_version(leaf.get(), X509_VERSION_3);
        setSerialNumber(leaf.get());
        // Passing the authority's end date caps the leaf, whatever leafLifetime says.
        setValidity(leaf.get(), leafLifetime, X509_get0_notAfter(authority.certificate.get()));
        setSubject(X509_get_subject_name(leaf.get()), leafCommonName);
        // Verifiers find the signer by this name, so it is copied from the stored certificate
        // rather than built again from the constants.
        X509_set_issuer_name(leaf.get(), X509_get_subject_name(authority.certificate.get()));
        X509_set_pubkey(leaf.get(), key.get());
        addExtension(leaf.get(), authority.certificate.get(), NID_basic_constraints, "critical,CA:FALSE");
        // Browsers require serverAuth on the certificate of a site they visit.
        addExtension(leaf.get(), authority.certificate.get(), NID_ext_key_usage, "serverAuth,clientAuth");
        addSubjectAlternativeNames(leaf.get(), permitted);
        // Signed with the authority's key, not with the leaf's own as for the authority; the key
        // made above only goes into the leaf as its public half and into the key file.
        sign(leaf.get(), authority.key.get());
        certificateText = certificatePEM(leaf.get());
        keyText = keyPEM(key.get());
    } catch (const std::runtime_error& error) {
        throw PreviewTLSError::generationFailed(error.what());
    }
    std::string namesText;
    for (const auto& name : permitted) namesText += (namesText.empty() ? "" : "\n") + name;
    writeFile(path(leafCertificateFilename), certificateText);
    writeFile(path(leafKeyFilename), keyText);
    // The name list goes last, as the record of a finished issue. If the names changed and an
    // earlier write failed, the old list still differs from `permitted` and the next call issues
    // again; a new certificate beside an old key is caught by the key check in current().
    writeFile(path(issuedNamesFilename), namesText);
    return result;
}

PreviewTLSManager::TrustOutcome PreviewTLSManager::trustAuthority() const {
    // value_or evaluates its argument either way, so the home folder is scanned even when
    // trustDatabases_ is set; the scan only reads.
    auto outcome = trust(path(authorityCertificateFilename), trustDatabases_.value_or(userNSSDatabases()));
    if (outcome == TrustOutcome::certutilMissing)
        std::cerr << "certutil is not installed (package libnss3-tools), so browsers were not told to trust "
                     "Pelorin's Certificate Authority; "
                  << path(authorityCertificateFilename).string() << " can be imported into them by hand."
                  << std::endl;
    return outcome;
}

std::vector<std::string> PreviewTLSManager::canonicalNameList(const std::vector<std::string>& hostnames,
                                                              const std::vector<std::string>& ipAddresses) {
    // The set sorts and removes duplicates, so the same inputs in another order give the same
    // list. Hosts "MyBox" and "mybox" with the address "FE80::1%eth0" add just "dns:mybox" and
    // "ip:fe80::1" to these four.
    std::set<std::string> names{"dns:*.local", "dns:localhost", "ip:127.0.0.1", "ip:::1"};
    for (const auto& host : hostnames)
        if (!host.empty()) names.insert("dns:" + asciiLowercased(host));
    for (const auto& address : ipAddresses) {
        // The part from '%' on is an interface name with meaning on this machine only, and
        // certificates have no place for it. Without a '%', find returns npos and the whole text
        // is kept.
        std::string piece = address.substr(0, address.find('%'));
        if (!piece.empty() && octets(piece)) names.insert("ip:" + asciiLowercased(piece));
    }
    return {names.begin(), names.end()};
}

std::optional<std::vector<std::uint8_t>> PreviewTLSManager::octets(std::string_view address) {
    // inet_pton needs a terminated string, which a string_view does not promise, hence the copy.
    // The size of the result, 4 or 16 bytes in network order, is how callers tell IPv4 from IPv6.
    const std::string text(address);
    unsigned char buffer[16];
    if (::inet_pton(AF_INET, text.c_str(), buffer) == 1) return std::vector<std::uint8_t>(buffer, buffer + 4);
    if (::inet_pton(AF_INET6, text.c_str(), buffer) == 1)
        return std::vector<std::uint8_t>(buffer, buffer + 16);
    return std::nullopt;
}

std::vector<fs::path> PreviewTLSManager::userNSSDatabases() {
    const fs::path home = homeDirectory();
    // The shared database is listed even if it does not exist yet, because trust() creates it.
    // Firefox profiles are listed only when they already hold a cert9.db.
    std::vector<fs::path> databases{home / ".pki" / "nssdb"};
    std::error_code ec;
    // If the Firefox folder is missing, the error goes into `ec` and the iterator equals the end,
    // so the loop does not run.
    for (const auto& profile : fs::directory_iterator(home / ".mozilla" / "firefox", ec)) {
        std::error_code ignored;
        if (fs::is_regular_file(profile.path() / "cert9.db", ignored)) databases.push_back(profile.path());
    }
    return databases;
}

PreviewTLSManager::TrustOutcome PreviewTLSManager::trust(const fs::path& certificateFile,
                                                         const std::vector<fs::path>& databases) {
    const char* searchPath = std::getenv("PATH");
    const std::string certutil =
        Process::findExecutable("certutil", searchPath ? searchPath : "/usr/bin:/bin");
    // Returns before any database is touched, which lets trustAuthority() tell the user to import
    // the certificate by hand.
    if (certutil.empty()) return TrustOutcome::certutilMissing;

    // What a failed run means is left to the caller: for -N and -A it throws, while for -D it ends
    // the removal loop, as certutil fails once no certificate has the nickname. The limit of 16
    // bounds that loop.
    auto run = [&](std::vector<std::string> arguments) {
        ProcessOptions options;
        options.executable = certutil;
        options.arguments = std::move(arguments);
        options.timeout = std::chrono::seconds(60);
        return Process(std::move(options)).run();
    };
    for (const auto& database : databases) {
        // The sql: prefix selects the NSS format kept in cert9.db, the file tested for below.
        const std::string location = "sql:" + database.string();
        std::error_code ec;
        if (!fs::exists(database / "cert9.db", ec)) {
            // The user's shared database may not exist yet: make an empty one.
            fs::create_directories(database, ec);
            ::chmod(database.c_str(), 0700);
            // The empty password keeps certutil from waiting for one to be typed.
            auto made = run({"-N", "-d", location, "--empty-password"});
            if (!made.succeeded())
                throw PreviewTLSError::trustFailed(
                    "certutil could not create the certificate database " + database.string() + ": " +
                    trimmed(made.launched ? made.standardError : made.launchError));
        }
        // An earlier authority of ours is trusted no longer: it may have
        // been made without name constraints, and its key is gone.
        for (int removed = 0; removed < 16; ++removed)
            if (!run({"-D", "-d", location, "-n", std::string(authorityNickname)}).succeeded()) break;
        // In the trust flags, C stands for an authority trusted to vouch for TLS servers; the
        // empty fields after the commas give no trust for mail or code signing.
        auto added = run({"-A", "-d", location, "-n", std::string(authorityNickname), "-t", "C,,", "-i",
                          certificateFile.string()});
        // A failure stops at this database: those before it keep their new entry and those after
        // it are not reached. If certutil did not start there is no output to quote, so the launch
        // error takes its place.
        if (!added.succeeded())
            throw PreviewTLSError::trustFailed(
                "certutil could not add the Certificate Authority to " + database.string() + ": " +
                trimmed(added.launched ? added.standardError : added.launchError));
    }
    return TrustOutcome::trusted;
}

}  // namespace pelorin
