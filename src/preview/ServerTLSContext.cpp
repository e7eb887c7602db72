/*
 * Builds the TLS server context from the certificate and key files named in the material. A Boost
 * system error or a mismatched key gives null, with the reason in `error`.
 */
#include "preview/ServerTLSContext.h"

#include <boost/asio/ssl.hpp>

namespace pelorin {

namespace ssl = boost::asio::ssl;

std::shared_ptr<ssl::context> makeServerTLSContext(const PreviewServer::TLSMaterial& material,
                                                   std::string& error) {
    try {
        auto context = std::make_shared<ssl::context>(ssl::context::tls_server);
        // With these versions off, TLS 1.2 is the oldest a browser can negotiate.
        context->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                             ssl::context::no_sslv3 | ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
        // The file must start with the server's own certificate, followed by its issuers.
        context->use_certificate_chain_file(material.certificateChainPath);
        context->use_private_key_file(material.privateKeyPath, ssl::context::pem);
        if (SSL_CTX_check_private_key(context->native_handle()) != 1) {
            error = "The private key does not match the certificate.";
            return nullptr;
        }
        return context;
    } catch (const boost::system::system_error& failure) {
        error = failure.what();
        return nullptr;
    }
}

}  // namespace pelorin
