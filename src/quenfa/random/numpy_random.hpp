// NumPy's legacy RandomState draws used by the calibration: the MT19937 word
// stream with NumPy's integer seeding, its permutation of 0..n-1 and its
// polar-method Gaussian, reproduced bit for bit (checked against NumPy 2.4 by
// tests/cpp/random/numpy_random_test.cpp and the blitz calibration tests).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace quenfa::random {

// The standard MT19937 word stream of RandomState(seed), produced a block of
// 624 tempered words at a time: one pass of the recurrence and tempering over
// the whole state, in loops the compiler vectorises. The words and their
// order are those of the one-word-at-a-time generator.
class NumpyMt19937 {
 public:
  static constexpr std::size_t kBlockWords = 624;

  // RandomState(seed) for a 32-bit seed: the standard initialisation.
  explicit NumpyMt19937(std::uint32_t seed);

  std::uint32_t next_u32() {
    if (next_ == kBlockWords) refill();
    return block_[next_++];
  }

  // The words of the current block not handed out yet (a new block when
  // none is left); take(count) then hands out the first `count` of them.
  std::span<const std::uint32_t> pending() {
    if (next_ == kBlockWords) refill();
    return std::span<const std::uint32_t>(block_).subspan(next_);
  }
  void take(std::size_t count) { next_ += count; }

 private:
  void refill();

  std::array<std::uint32_t, kBlockWords> state_;  // the untempered state
  std::array<std::uint32_t, kBlockWords> block_;  // tempered words of the current state
  std::size_t next_ = kBlockWords;                // next word of block_ to hand out
};

namespace detail {

// The block pass (recurrence and tempering of all 624 words) as built for
// baseline x86-64 (SSE2) and for AVX2; refill() uses the AVX2 build on CPUs
// that have it. Declared here so that tests can compare the two builds.
void block_pass_baseline(std::uint32_t* state, std::uint32_t* block);
void block_pass_avx2(std::uint32_t* state, std::uint32_t* block);
bool cpu_has_avx2();

}  // namespace detail

// RandomState(seed) for the low 32 bits of seed.
inline NumpyMt19937 numpy_mt19937(std::uint64_t seed) {
  return NumpyMt19937(static_cast<std::uint32_t>(seed));
}

// RandomState.permutation(n) into perm (n = perm.size(), below 2^32): 0..n-1
// shuffled from the last position down, each swap partner j in [0, i] drawn
// by masked rejection (words drawn until word & mask <= i, mask the smallest
// all-ones value covering i).
void numpy_permutation(std::span<std::uint32_t> perm, NumpyMt19937& gen);

// RandomState's legacy standard normal: the polar method on 53-bit uniforms,
// handing out the second value of each pair on the next request.
class NumpyLegacyGauss {
 public:
  double next(NumpyMt19937& gen);

 private:
  bool has_held_ = false;
  double held_ = 0.0;
};

// A 53-bit double in [0, 1) from two words, as RandomState.random_sample.
double numpy_random_double(NumpyMt19937& gen);

}  // namespace quenfa::random
