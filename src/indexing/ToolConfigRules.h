#pragma once
// Rules for the configuration files of JavaScript and CSS tools found in a
// project: tool configurations are not processed, package manifests are
// copied as they are, and a Tailwind configuration decides whether the
// project uses Tailwind's just-in-time mode.
#include <string>

namespace pelorin {

class LPFile;
class LPProject;

namespace FilesystemIndexer {

bool isToolConfigFilename(const std::string& lowerCasedName);
bool isPackageManifestFilename(const std::string& lowerCasedName);

void applyToolConfigRules(LPFile* file, LPProject* project);
bool usesTailwindJIT(const std::string& configPath, LPProject* project);
// Whether the Tailwind configuration file at the path sets mode: 'jit'.
bool isModeJIT(const std::string& path);

}  // namespace FilesystemIndexer

}  // namespace pelorin
