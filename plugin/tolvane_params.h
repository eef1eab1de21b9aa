#pragma once

#include <atomic>
#include <string>

namespace frame {
class EditorDelegate;
class Param;
}  // namespace frame

// The finished name of parameter index 0..103 (slot names filled in: "Mod 2 LFO Rate"); "" for
// any other index.
std::string TolvaneParamName(int index);

// Initialises the 104 parameters of the plug-in from the parameter table and installs their
// display functions. Called once by the plug-in's constructor, before anything reads them.
// - "Delay Time L/R" show divisions while delaySyncOn is set; the plug-in keeps that copy of
//   "Delay Sync" up to date, and delaySyncOn must live as long as the parameters.
// - Each slot's "LFO Rate" reads the current value of its own slot's "LFO Sync" parameter.
// Throws std::invalid_argument when the delegate does not hold exactly 104 parameters.
void InitTolvaneParams(frame::EditorDelegate& delegate, const std::atomic<bool>& delaySyncOn);
