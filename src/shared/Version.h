#pragma once
// The application's version, in one place.
#include <cstdint>

namespace pelorin {

// The marketing version shown to people.
inline constexpr const char* kPelorinVersion = "3.0.0";

// The build number ("CFBundleVersion"): stamped into configuration files as
// "creatorBuild" and into the store's metadata. It is above every build
// threshold of the configuration-file and user-defaults upgrade steps, so
// files written by this build never run through an upgrade again.
inline constexpr std::uint32_t kPelorinBuild = 37000;
inline constexpr const char* kPelorinBuildString = "37000";

}  // namespace pelorin
