#pragma once

// The editor's pages, as the header's view tabs select them.
enum EViewTab : int { kViewMain = 0, kViewFX = 1, kViewMod = 2 };
