#include "ui/inspectors/GeneralFileInspectorPanes.h"

#include "ui/inspectors/FileInspectorPaneFactory.h"
#include "ui/inspectors/FolderFileInspectorController.h"
#include "ui/inspectors/OtherFileInspectorController.h"
#include "ui/inspectors/ProjectInfoFileInspectorController.h"
#include "ui/inspectors/TargetFileInspectorController.h"
#include "ui/inspectors/UnlikeFileInspectorController.h"

namespace pelorin {

namespace {

template <class Pane>
void add(FileInspectorPaneFactory& factory) {
    factory.registerPane(Pane::paneName,
                         [](FileInspectorPane& host) { return std::make_unique<Pane>(host); });
}

}  // namespace

void registerGeneralFileInspectorPanes(FileInspectorPaneFactory& factory) {
    add<FolderFileInspectorController>(factory);
    add<TargetFileInspectorController>(factory);
    add<ProjectInfoFileInspectorController>(factory);
    add<OtherFileInspectorController>(factory);
    add<UnlikeFileInspectorController>(factory);
}

}  // namespace pelorin
