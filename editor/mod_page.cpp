// The MOD page: the modulation panel and its five lanes.

#include "editor/page_layouts.h"
#include "plugin/tolvane_plugin.h"

void LayoutModPage(PageLayout& layout) { layout.plugin.RecalculateModLayout(); }

void TolvanePlugin::RecalculateModLayout() {}
