// The entry point of pelorin-ui-harness (see UiHarness.h).
#include "platform/CryptoAtExit.h"
#include "ui/testing/UiHarness.h"

int main(int argc, char** argv) {
    pelorin::leaveCryptoLibraryInPlaceAtExit();
    return pelorin::UiHarness::main(argc, argv);
}
