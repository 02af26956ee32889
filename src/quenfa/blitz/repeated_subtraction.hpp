// A running sum that only falls along a run of misses: `count` rounded
// subtractions w = w - d, in a few operations per binade crossed instead of
// one per step, with the same result bits.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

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
  constexpr int kDigits = std::numeric_limits<T>::digits;
  if (count < kShortestSkippedRun || !std::isnormal(d) || d < 0) {
    for (; count > 0; --count) w = w - d;
    return w;
  }
  while (count > 0) {
    std::uint64_t steps = 0;
    if (std::isnormal(w)) {
      const int e = std::ilogb(w);
      const T u = std::scalbn(T{1}, e + 1 - kDigits);
      const T low = w > 0 ? std::scalbn(T{1}, e) : -std::scalbn(T{1}, e + 1);
      const T room = (w - low) / u;  // exact: a whole number of units, at most 2^(digits-1)
      const T units = d / u;         // d in units of u, exact
      if (units <= room && units - std::floor(units) != T{0.5}) {
        // Step t stays in the binade while room - t * D >= units, that is
        // >= ceil(units) in whole units.
        const auto whole_room = static_cast<std::uint64_t>(room);
        const auto at_least = static_cast<std::uint64_t>(std::ceil(units));
        const auto step = static_cast<std::uint64_t>(std::round(units));
        steps = step == 0 ? count : std::min(count, (whole_room - at_least) / step + 1);
        w = w - static_cast<T>(steps * step) * u;  // exact: stays in the binade
        count -= steps;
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
