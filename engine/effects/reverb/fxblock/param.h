#pragma once

namespace fxblock {

// One smoothed setting of a block effect. The owner writes `value`; the block shell glides the
// effect from `from` to `to` over one transition and keeps `current` as the value last seen.
template <typename T>
struct Param {
  T value;
  T current;
  T from;
  T to;

  constexpr explicit Param(T initial = T(0)) : value(initial), current(initial), from(initial), to(initial) {}

  // Jump to `value` at once: the next transition starts from there.
  void snap() {
    from = to;
    to = value;
    current = value;
  }
};

}  // namespace fxblock
