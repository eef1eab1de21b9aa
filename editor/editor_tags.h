#pragma once

// The tags under which the editor's layout attaches the controls that other code looks up.
// Every other control is attached without a tag.
enum EEditorTag : int {
  kTagPanelSegments = 2,
  kTagModelReadout = 3,
  kTagChordDropdown = 4,
  kTagFrictionKnob = 12,
  kTagHardnessKnob = 13,
  kTagExciterModeDropdown = 14,
  kTagKeyboard = 15,
  kTagModPanel = 16,
  // The MOD page's lane controls take consecutive tags from here, one per placement record.
  kTagFirstModLaneControl = 100,
};
