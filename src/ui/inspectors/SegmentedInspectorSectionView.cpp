/*
 * Starts a section as a bare widget without a title and with zero margins, for its category to
 * fill.
 */
#include "ui/inspectors/SegmentedInspectorSectionView.h"

namespace pelorin {

SegmentedInspectorSectionView::SegmentedInspectorSectionView(QWidget* parent) : QWidget(parent) {}

}  // namespace pelorin
