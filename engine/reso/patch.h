#pragma once

namespace reso {

// Timbre settings of the engine parts, each 0..1 (the voice keeps them within 0..0.9995). What
// each one does depends on the model: for the modal model structure is the stiffness, brightness
// the high-mode decay, damping the decay time and position the pick-up point; the other models
// read them in their own ways.
struct Patch {
  float structure;
  float brightness;
  float damping;
  float position;
};

}  // namespace reso
