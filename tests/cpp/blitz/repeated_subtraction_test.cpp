#include "quenfa/blitz/repeated_subtraction.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

namespace quenfa::blitz {
namespace {

template <class T>
T subtract_step_by_step(T w, T d, std::uint64_t count) {
  for (; count > 0; --count) w = w - d;
  return w;
}

template <class T>
void expect_same_bits(T w, T d, std::uint64_t count) {
  const T fast = subtract_repeatedly(w, d, count);
  const T slow = subtract_step_by_step(w, d, count);
  if (std::isnan(slow)) {
    EXPECT_TRUE(std::isnan(fast)) << w << " " << d << " " << count;
  } else {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(static_cast<double>(fast)),
              std::bit_cast<std::uint64_t>(static_cast<double>(slow)))
        << std::hexfloat << w << " - " << count << " x " << d << ": " << fast << " vs " << slow;
  }
}

template <class T>
void check_edge_cases() {
  const T min_normal = std::numeric_limits<T>::min();
  const T eps = std::numeric_limits<T>::epsilon();
  struct Case {
    T w, d;
    std::uint64_t count;
  };
  // eps is the spacing of [1, 2); a binade's unit below is half the one above.
  const Case cases[] = {
      {T(0.75), T(1) / 3, 40},                  // through zero into negative binades
      {T(1), T(1) / 20000, 30000},              // from a power of two, down across zero
      {T(1) + 64 * eps, T(0.75) * eps, 500},    // one unit per step, then ties below 1
      {T(1) + 4 * eps, T(2.3) * eps, 20},       // the step below 1 rounds on the finer grid
      {T(1.5), T(1.5) * eps, 5000},             // ties: the even rule alternates the step
      {T(0.5), T(0.25) * eps, 100},             // half a unit above 0.5, one unit below
      {T(1), T(0.1) * eps, 100},                // less than half a unit: w never moves
      {T(-1), T(0.3) * eps, 500},               // the same on the negative side
      {T(-0.25), T(1) / 7, 1000},               // negative, growing through binades
      {T(1e-3), T(1) / 3, 20},                  // d much larger than w
      {64 * min_normal, min_normal / 8, 1000},  // into the subnormal range
      {std::numeric_limits<T>::denorm_min(), min_normal, 300},
      {T(0), T(1) / 3, 50},
      {std::numeric_limits<T>::quiet_NaN(), T(0.5), 20},
      {std::numeric_limits<T>::infinity(), T(0.5), 20},
      {T(1), std::numeric_limits<T>::quiet_NaN(), 20},
      {T(1), T(0), 20},
      {T(1), T(-0.125), 20},
      {std::numeric_limits<T>::max(), std::numeric_limits<T>::max() / 4, 20},
  };
  for (const Case& c : cases) expect_same_bits(c.w, c.d, c.count);
}

TEST(BlitzRepeatedSubtraction, EdgeCasesMatchStepByStep) {
  check_edge_cases<float>();
  check_edge_cases<double>();
}

// Random starting points, steps and run lengths over many binades: the walks
// of the engine subtract 1/(n - k) from running sums of either sign.
template <class T>
void check_random_runs(std::uint64_t seed) {
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> exponent(-12.0, 2.0);
  std::uniform_int_distribution<std::uint64_t> length(0, 3000);
  std::bernoulli_distribution negative(0.3);
  std::uniform_real_distribution<double> few_units(0.1, 4.0);
  const T eps = std::numeric_limits<T>::epsilon();
  for (int i = 0; i < 3000; ++i) {
    const double magnitude = std::exp2(exponent(gen));
    const T w = static_cast<T>(negative(gen) ? -magnitude : magnitude);
    const T d = static_cast<T>(std::exp2(exponent(gen) - 4));
    expect_same_bits(w, d, length(gen));
    // A few units of the binade [b, 2b) per step, from just above its bottom
    // or, on the negative side, just inside its far end, so that runs cross it.
    const double b = std::exp2(std::floor(exponent(gen)));
    const T unit = static_cast<T>(b) * eps;
    const double offset = static_cast<double>(unit) * static_cast<double>(length(gen));
    const T start = static_cast<T>(negative(gen) ? offset - 2 * b : b + offset);
    expect_same_bits(start, unit * static_cast<T>(few_units(gen)), length(gen));
    if (::testing::Test::HasFailure()) return;
  }
}

TEST(BlitzRepeatedSubtraction, RandomRunsMatchStepByStep) {
  check_random_runs<float>(1);
  check_random_runs<double>(2);
}

}  // namespace
}  // namespace quenfa::blitz
