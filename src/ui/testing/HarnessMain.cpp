// The entry point of pelorin-ui-harness (see UiHarness.h).
#include "ui/testing/UiHarness.h"

int main(int argc, char** argv) { return pelorin::UiHarness::main(argc, argv); }
