#pragma once
// The application's icon for the update windows: white on dark colours,
// black on light ones.
#include <QPixmap>

namespace pelorin {

QPixmap updateAppIcon(int size);

}  // namespace pelorin
