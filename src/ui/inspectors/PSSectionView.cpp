/*
 * Hands the parent on to QWidget and sets up nothing else.
 */
#include "ui/inspectors/PSSectionView.h"

namespace pelorin {

PSSectionView::PSSectionView(QWidget* parent) : QWidget(parent) {}

}  // namespace pelorin
