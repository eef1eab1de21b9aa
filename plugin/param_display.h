#pragma once

#include <string>

// Display functions of the parameter table: each turns a parameter's plain value into the text
// the editor shows. Every one accepts any double, out-of-range and non-finite values included.

// "Frequency" (octaves, -4..4) as the nearest note, octave 0 being note C 2: 0 -> "C 2",
// 1 -> "C 3", 0.5 -> "F#2". A value that is not finite gives "".
void FormatPitchAsNote(double value, std::string& text);

// "Structure" (0..1) as a whole percentage: 0.5 -> "50%".
void FormatPercent(double value, std::string& text);

// "Delay Time L/R" (1..2000 ms): the milliseconds ("375 ms"), or with Delay Sync on the tempo
// division the delay plays for this setting ("1/16").
void FormatDelayTime(double value, bool delaySyncOn, std::string& text);

// A slot's "LFO Rate" (0.01..3 Hz): the rate ("1.00 Hz"), or when the slot's LFO Sync value is
// 0.5 or more the tempo division the LFO follows for this setting ("3/32").
void FormatLFORate(double value, double lfoSyncValue, std::string& text);
