#pragma once

#include <string>

namespace frame {
class Param;
}

// Choosing one of N entries of an enumerated or stepped parameter, as the read-outs, switches and
// dropdowns of the editor do. Entry i of N stands for the normalised value i / (N - 1).

// The entry a plain value selects: rounded half away from zero, clamped to 0..count - 1 (0 when
// count < 1 or the value is not a number).
int EntryOfValue(double plainValue, int count);

// The entry after (up) or before current, wrapping from the last to the first and back.
int WrappedEntry(int current, int count, bool up);

// The normalised value of entry i of count; 0 when count < 2.
double EntryToNormalized(int entry, int count);

// The entry under x in a row of count equal parts starting at left, each partWidth wide: the part
// index, limited to count - 1 and raised to 0 left of the row.
int EntryUnder(float x, float left, float partWidth, int count);

// Display text of a parameter's current plain value, display texts allowed; "" without a parameter.
void CurrentDisplayText(const frame::Param* param, std::string& text);
