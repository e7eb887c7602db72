#pragma once
// Worker threads may still be inside a TLS transfer (a registry lookup, an
// update check, the announcement feed) when the process exits. The crypto
// library's own exit handler would then free what those threads are using,
// and the exit would end in a crash. A program that makes such transfers
// calls this first thing in main(), before anything else starts the library:
// the library is then left as it is at exit, and the system takes it back.
namespace pelorin {

void leaveCryptoLibraryInPlaceAtExit();

}  // namespace pelorin
