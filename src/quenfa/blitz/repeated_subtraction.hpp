// A running sum that only falls along a run of misses: `count` rounded
// subtractions w = w - d, in a few operations per binade crossed instead of
// one per step, with the same result bits.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace quenfa::blitz {

// Runs shorter than this are subtracted step by step.
inline constexpr std::uint64_t kShortestSkippedRun = 16;

// The value of w after `count` subtractions of d, each rounded to T.
//
// While w and the exact difference w - d both lie in one binade [2^e, 2^(e+1)]
// (or its negative [-2^(e+1), -2^e]), where the values of T are exactly the
// multiples of u = 2^(e + 1 - digits), every rounded step subtracts the same
// multiple of u: D = d rounded to the nearest multiple, since w is itself one.
// The number of such steps follows exactly from integers in units of u, and
// they are taken at once; one ordinary step then leaves the binade. A d that
// lies halfway between two multiples (the even rule then alternates), and
// subnormal or non-finite values, go step by step.
template <class T>
T subtract_repeatedly(T w, T d, std::uint64_t count) {
  static_assert(std::numeric_limits<T>::is_iec559);
  using Bits = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;
  constexpr Bits kExponentBits = std::bit_cast<Bits>(std::numeric_limits<T>::infinity());
  if (count < kShortestSkippedRun || !std::isnormal(d) || d < 0) {
    for (; count > 0; --count) w = w - d;
    return w;
  }
  while (count > 0) {
    std::uint64_t steps = 0;
    if (std::isnormal(w)) {
      // 2^e from the exponent bits of w; u = 2^e * 2^(1 - digits).
      const T binade = std::bit_cast<T>(std::bit_cast<Bits>(w) & kExponentBits);
      const T u = binade * std::numeric_limits<T>::epsilon();
      const T low = w > 0 ? binade : -2 * binade;
      const T room = (w - low) / u;  // exact: a whole number of units, at most 2^(digits-1)
      const T units = d / u;         // d in units of u, exact
      if (std::isfinite(low) && units <= room) {
        const auto whole = static_cast<std::uint64_t>(units);
        const T fraction = units - static_cast<T>(whole);  // exact
        if (fraction != T{0.5}) {
          // Step t stays in the binade while room - t * D >= units, that is
          // >= ceil(units) in whole units.
          const auto whole_room = static_cast<std::uint64_t>(room);
          const std::uint64_t at_least = whole + (fraction > 0 ? 1 : 0);
          const std::uint64_t step = whole + (fraction > T{0.5} ? 1 : 0);
          steps = step == 0 ? count : std::min(count, (whole_room - at_least) / step + 1);
          w = w - static_cast<T>(steps * step) * u;  // exact: stays in the binade
          count -= steps;
        }
      }
    }
    if (steps == 0) {
      w = w - d;
      --count;
    }
  }
  return w;
}

}  // namespace quenfa::blitz
