#pragma once
// PaneWidth lives with the kit, so that the inspectors can answer for
// their widths; this name is kept for the window's own users.
#include "ui/kit/PaneWidth.h"
