/*
 * Computes digests through OpenSSL's EVP functions: in one call for bytes in memory, in pieces for
 * a file, so that a large file is not held in memory. The two helpers take the algorithm as an
 * argument, and the public functions choose it.
 */
#include "platform/Hash.h"

#include <openssl/evp.h>

#include <memory>

#include "platform/RegularFile.h"

namespace pelorin {

namespace {

using MdContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

Bytes digest(const EVP_MD* md, std::string_view bytes) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), out, &size, md, nullptr);
    // The buffer fits the longest digest; `size` says how much was filled, 32 bytes for SHA-256
    // and 16 for MD5.
    return Bytes(out, out + size);
}

std::optional<std::string> digestOfFile(const EVP_MD* md, const std::filesystem::path& path, std::uint64_t maxSize) {
    RegularFile::Options options;
    options.maxSize = maxSize;
    RegularFile file = RegularFile::open(path, options);
    if (!file.isOpen()) return std::nullopt;
    MdContext ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1) return std::nullopt;
    char buffer[65536];
    for (;;) {
        std::optional<std::size_t> n = file.readSome(buffer, sizeof buffer);
        // No value means a failed read and 0 the end of the file. Mixing them up would give the
        // digest of part of a file as if it were the whole.
        if (!n) return std::nullopt;
        if (*n == 0) break;
        EVP_DigestUpdate(ctx.get(), buffer, *n);
    }
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(ctx.get(), out, &size) != 1) return std::nullopt;
    return hexString(out, size);
}

}  // namespace

std::string hexString(const unsigned char* data, std::size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        // The high half comes first: 0xAF gives "a", then "f".
        out += digits[data[i] >> 4];
        out += digits[data[i] & 0xF];
    }
    return out;
}

Bytes sha256Bytes(std::string_view bytes) { return digest(EVP_sha256(), bytes); }

std::string sha256Hex(std::string_view bytes) {
    Bytes d = sha256Bytes(bytes);
    return hexString(d.data(), d.size());
}

std::string md5Hex(std::string_view bytes) {
    Bytes d = digest(EVP_md5(), bytes);
    return hexString(d.data(), d.size());
}

std::optional<std::string> sha256HexOfFile(const std::filesystem::path& path, std::uint64_t maxSize) {
    return digestOfFile(EVP_sha256(), path, maxSize);
}

}  // namespace pelorin
