/*
 * Checks the classifier against a table of openings, on both sides of each limit.
 */
#include "preview/SchemeSniffingHandler.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

using Protocol = SchemeSniffingHandler::ClientProtocol;

TEST(SchemeSniffingHandler, ClassifiesTheOpeningBytes) {
    struct Case {
        std::string opening;
        std::optional<Protocol> protocol;
    };
    // The third byte is tried at 4 and 5, around the limit. "ZZZ" counts as HTTP because only its
    // first letter is looked at, while "GE" fails on length alone.
    const Case cases[] = {
        {std::string("\x16\x03\x01", 3), Protocol::tls},
        {std::string("\x16\x03\x04", 3), Protocol::tls},
        {std::string("\x16\x03\x05", 3), std::nullopt},
        {std::string("\x16\x02\x01", 3), std::nullopt},
        {"GET", Protocol::plaintextHTTP},
        {"OPTIONS", Protocol::plaintextHTTP},
        {"ZZZ", Protocol::plaintextHTTP},
        {"get", std::nullopt},
        {"GE", std::nullopt},
        {std::string("\x16\x03", 2), std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SchemeSniffingHandler::classify(c.opening), c.protocol) << c.opening;
}

}  // namespace
}  // namespace pelorin
