#pragma once

// Captions and states of the editor that follow a mode parameter rather than their own value.

// Captions of the two exciter knobs (the "Hardness" and "Friction" knobs of the MAIN page) for
// an exciter mode 0..6; a mode outside that range counts as the nearest end. "External" (6)
// leaves both empty.
const char* ExciterHardnessCaption(int exciterMode);
const char* ExciterFrictionCaption(int exciterMode);

// The reverb knob captions of one reverb character, and whether its shimmer and freeze controls
// can be edited.
struct ReverbModeCaptions {
  const char* size;     // parameter 23
  const char* damping;  // parameter 24
  const char* width;    // parameter 27
  bool shimmerAndFreeze;
};

// The captions of reverb mode 0 "Misty", 1 "Cloudy" or 2 "Stormy"; a mode outside that range
// counts as the nearest end.
const ReverbModeCaptions& ReverbCaptionsFor(int reverbMode);
