// The MAIN page: exciter and input, resonator, and global settings in three columns over the
// frames that PanelSegments draws.

#include "editor/page_layouts.h"

void LayoutMainPage(PageLayout&) {}
