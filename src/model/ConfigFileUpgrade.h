#pragma once
// Brings a configuration dictionary written by an older build up to the
// current meaning of its settings: a fixed sequence of steps, each tied to
// the last build whose files still need it; every step whose threshold is
// at or above the file's build runs, oldest first.
#include <cstdint>
#include <string>

#include "platform/Value.h"

namespace pelorin {

class ConfigFileUpgrade {
public:
    // The thresholds, oldest first.
    static constexpr std::uint64_t thresholds[] = {26680, 28994, 33081, 34018, 34200, 34434, 34472, 34621, 36741};

    // The upgraded copy of the dictionary (the argument is not changed). A
    // value of another kind where a step expects a number or a text is left
    // as it is.
    static Value::Dictionary upgraded(const Value::Dictionary& settings, std::uint64_t oldCreatorBuild);

    // A list that older builds kept as one text, its entries joined with
    // ",,,": the entries, empty ones dropped.
    static Value::Array splitJoinedEntries(const std::string& text);

    // Makes ProjectConfigFile::verifiedSettings upgrade older files.
    static void install();
};

}  // namespace pelorin
