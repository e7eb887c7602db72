#pragma once
// The application's icon for the update windows, the one its title bars
// show.
#include <QPixmap>

namespace pelorin {

QPixmap updateAppIcon(int size);

}  // namespace pelorin
