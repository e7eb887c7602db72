/*
 * Ties each pane's name to a maker that the factory can call later with a host, so registering
 * builds no pane.
 */
#include "ui/inspectors/GeneralFileInspectorPanes.h"

#include "ui/inspectors/FileInspectorPaneFactory.h"
#include "ui/inspectors/FolderFileInspectorPane.h"
#include "ui/inspectors/OtherFileInspectorPane.h"
#include "ui/inspectors/ProjectInfoFileInspectorPane.h"
#include "ui/inspectors/TargetFileInspectorPane.h"
#include "ui/inspectors/UnlikeFileInspectorPane.h"

namespace pelorin {

namespace {

template <class Pane>
void add(FileInspectorPaneFactory& factory) {
    // The maker captures nothing, so it can outlive this call. A pane type needs a paneName and a
    // constructor taking the host.
    factory.registerPane(Pane::paneName,
                         [](FileInspectorPane& host) { return std::make_unique<Pane>(host); });
}

}  // namespace

void registerGeneralFileInspectorPanes(FileInspectorPaneFactory& factory) {
    add<FolderFileInspectorPane>(factory);
    add<TargetFileInspectorPane>(factory);
    add<ProjectInfoFileInspectorPane>(factory);
    add<OtherFileInspectorPane>(factory);
    add<UnlikeFileInspectorPane>(factory);
}

}  // namespace pelorin
