#pragma once
// What each kind of file's option pane is: its interface name ("iSass"), the
// model classes it keeps from the selection, its section title, the verb of
// its processing button and its controls as option descriptors. The panes
// are made from these tables; only the image, SVG and script panes add
// parts of their own.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/SharedConstants.h"
#include "ui/kit/OptionDescriptor.h"

namespace pelorin {

class ManagedObject;

enum class FileOptionPaneKind {
    options,      // option sections only (and linked files when it has sub-panes)
    scriptLinks,  // also prepend and append tables on "Linked Files"
    svg,          // an SVG preview above the options, plugin check boxes
    rasterImage,  // an image preview and the sizes above the options
};

// One titled group of controls.
struct FileOptionSection {
    std::string objectName;  // "fileOptionsSectionView", "bundleAndMinifySectionView" ...
    std::string title;
    std::vector<OptionDescriptor> options;
};

struct FileOptionPaneSpec {
    std::string interfaceName;  // "iSass"
    std::string className;      // "SassFileInspectorController"
    std::vector<std::string> entities;  // the model classes kept from the selection
    std::string title;          // the options section's (and the placeholder's) title
    ProcessingTerm term = ProcessingTerm::compile;  // the verb of its button and output section
    std::vector<std::string> paneTitles;  // segments; empty: one sub-pane
    FileOptionPaneKind kind = FileOptionPaneKind::options;
    std::vector<FileOptionSection> sections;
    double topPadding = 2.0;
};

// Every pane, in the order the file inspector knows them.
const std::vector<FileOptionPaneSpec>& fileOptionPaneSpecs();

// Whether `object` is one of the pane's model classes.
bool fileOptionPaneKeeps(const FileOptionPaneSpec& spec, const ManagedObject& object);

// A WebP preset of a project's own.
struct CustomWebpPreset {
    std::string id;  // its uuidString
    std::optional<std::string> name;
    bool lossless = false;
};
// The WebP preset pop-up's items: `builtIns` as the pane's table gives
// them, then, after a separator, the project's own presets sorted by name
// ("Unknown Preset" for one without).
std::vector<OptionItem> webpPresetItems(std::vector<OptionItem> builtIns, std::vector<CustomWebpPreset> custom);

// The SVG optimiser's plugins: name and bit of the plugin mask, in bit order.
struct SvgPlugin {
    const char* name;
    int bit;
};
const std::vector<SvgPlugin>& svgPlugins();

}  // namespace pelorin
