#pragma once
// Registers the makers of the general panes of the file inspector: the
// folder ("iFolder"), output-file ("iTarget"), project summary
// ("iProjectInfo"), other-file ("iOther") and mixed-selection ("iUnlike")
// panes.
namespace pelorin {

class FileInspectorPaneFactory;

void registerGeneralFileInspectorPanes(FileInspectorPaneFactory& factory);

}  // namespace pelorin
