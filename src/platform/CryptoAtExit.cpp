/*
 * Initialises OpenSSL without registering its own cleanup at exit.
 */
#include "platform/CryptoAtExit.h"

#include <openssl/crypto.h>

namespace pelorin {

void leaveCryptoLibraryInPlaceAtExit() { OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr); }

}  // namespace pelorin
