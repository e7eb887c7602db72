#include "ui/inspectors/GeneralFileInspectorPanes.h"

#include "ui/inspectors/FileInspectorPaneFactory.h"

namespace pelorin {

void registerGeneralFileInspectorPanes(FileInspectorPaneFactory& factory) { (void)factory; }

}  // namespace pelorin
