// The plug-in's editor functions: the graphics context, the layout of the header, pages, keyboard
// strip and about overlay, the view switch and the gear's functions.

#include "plugin/tolvane_plugin.h"

frame::gfx::Graphics* TolvanePlugin::MakeEditorGraphics() { return nullptr; }

void TolvanePlugin::LayoutEditor(frame::gfx::Graphics*) {}

void TolvanePlugin::OnParamChangeUI(int, frame::EParamSource) {}

void TolvanePlugin::OpenAboutOverlay() {}

bool TolvanePlugin::IsAboutOverlayOpen() const { return false; }

void TolvanePlugin::RecalculateModLayout() {}

void TolvanePlugin::UpdateReverbModeUI(int) {}
