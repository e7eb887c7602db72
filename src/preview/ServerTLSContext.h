#pragma once
// The TLS context both preview servers serve with: the certificate chain and
// the private key of a TLSMaterial, TLS 1.2 and later.
#include "preview/PreviewServer.h"

#include <memory>
#include <string>

namespace boost::asio::ssl {
class context;
}

namespace pelorin {

// Nothing when the files cannot be loaded or do not belong together; the
// reason is then in `error`.
std::shared_ptr<boost::asio::ssl::context> makeServerTLSContext(const PreviewServer::TLSMaterial& material,
                                                                std::string& error);

}  // namespace pelorin
