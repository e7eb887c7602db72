/*
 * Draws the update windows' icon from the shared application icon.
 */
#include "ui/updates/UpdateAppIcon.h"

#include "ui/kit/ApplicationIcon.h"

namespace pelorin {

QPixmap updateAppIcon(int size) { return ApplicationIcon::pixmap(size); }

}  // namespace pelorin
