// The plug-in's editor functions for programs built without the editor (the plug-in core's tests,
// benchmarks and fuzzers): no graphics context is ever made, so the editor never opens and no
// control needs updating. The editor library's own definitions take precedence: they are object
// files, while this archive is consulted only for functions still missing.

#include "plugin/tolvane_plugin.h"

frame::gfx::Graphics* TolvanePlugin::MakeEditorGraphics() { return nullptr; }

void TolvanePlugin::LayoutEditor(frame::gfx::Graphics*) {}

void TolvanePlugin::OnParamChangeUI(int, frame::EParamSource) {}

void TolvanePlugin::OnUIClose() {}

void TolvanePlugin::UpdateModulationRings() {}
