/*
 * Copies the optional attributes of a PurgeCSS settings entity into plain members that can be
 * compared and read without it.
 */
#include "model/PurgeCSSSettings.h"

#include "model/Entities.h"

namespace pelorin {

// An entity that stores nothing gives the same value as the default constructor, so the two
// compare equal.
PurgeCSSSettings::PurgeCSSSettings(const LPPurgeCSSSettings& entity)
    : contentEntries(entity.contentEntries().value_or(std::vector<std::string>{})),
      safelistEntries(entity.safelistEntries().value_or(std::vector<std::string>{})),
      blocklistEntries(entity.blocklistEntries().value_or(std::vector<std::string>{})),
      skippedEntries(entity.skippedEntries().value_or(std::vector<std::string>{})),
      removeFontFace(entity.removeFontFace().value_or(false)),
      removeKeyframes(entity.removeKeyframes().value_or(false)),
      removeVariables(entity.removeVariables().value_or(false)) {}

}  // namespace pelorin
