#include "quenfa/random/numpy_random.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "quenfa/core/internal_fault.hpp"
#include "quenfa/random/r_streams.hpp"

namespace quenfa::random {

namespace {

constexpr std::size_t kN = NumpyMt19937::kBlockWords;
constexpr std::size_t kM = 397;
constexpr std::uint32_t kMatrix = 0x9908B0DFu;
constexpr std::uint32_t kUpper = 0x80000000u;
constexpr std::uint32_t kLower = 0x7FFFFFFFu;

// The MT19937 recurrence for one word: the top bit of the word and the low
// bits of the next one, shifted, xor the word kM ahead, xor the matrix when
// the next word is odd (a mask instead of a branch, so the loops vectorise).
std::uint32_t twist(std::uint32_t word, std::uint32_t next, std::uint32_t far) {
  const std::uint32_t y = (word & kUpper) | (next & kLower);
  return far ^ (y >> 1) ^ (kMatrix & (0u - (y & 1u)));
}

std::uint32_t temper(std::uint32_t y) {
  y ^= y >> 11;
  y ^= (y << 7) & 0x9D2C5680u;
  y ^= (y << 15) & 0xEFC60000u;
  y ^= y >> 18;
  return y;
}

// The smallest all-ones value covering v.
std::uint32_t all_ones_covering(std::uint32_t v) {
  v |= v >> 1;
  v |= v >> 2;
  v |= v >> 4;
  v |= v >> 8;
  v |= v >> 16;
  return v;
}

// One pass of the recurrence over the state, k = 0..623 in order, tempering
// each new word into block. Up to k = kN - kM the word kM ahead is still old;
// from there it is one replaced earlier in this pass, kN - kM words back
// (further back than any vector is wide). Inlined into each build below.
[[gnu::always_inline]] inline void twist_and_temper(std::uint32_t* __restrict mt,
                                                    std::uint32_t* __restrict block) {
  for (std::size_t k = 0; k < kN - kM; ++k) {
    block[k] = temper(mt[k] = twist(mt[k], mt[k + 1], mt[k + kM]));
  }
  for (std::size_t k = kN - kM; k < kN - 1; ++k) {
    block[k] = temper(mt[k] = twist(mt[k], mt[k + 1], mt[k + kM - kN]));
  }
  block[kN - 1] = temper(mt[kN - 1] = twist(mt[kN - 1], mt[0], mt[kM - 1]));
}

}  // namespace

namespace detail {

void block_pass_baseline(std::uint32_t* state, std::uint32_t* block) {
  twist_and_temper(state, block);
}

[[gnu::target("avx2")]] void block_pass_avx2(std::uint32_t* state, std::uint32_t* block) {
  twist_and_temper(state, block);
}

bool cpu_has_avx2() {
  __builtin_cpu_init();  // also safe before static initialisers have run
  return __builtin_cpu_supports("avx2");
}

}  // namespace detail

NumpyMt19937::NumpyMt19937(std::uint32_t seed)
    : state_(RMt19937SeedCompat::seed_standard(seed).mt), block_{} {}

void NumpyMt19937::refill() {
  static const auto pass =
      detail::cpu_has_avx2() ? detail::block_pass_avx2 : detail::block_pass_baseline;
  pass(state_.data(), block_.data());
  next_ = 0;
}

void numpy_permutation(std::span<std::uint32_t> perm, NumpyMt19937& gen) {
  QUENFA_ENSURE(perm.size() <= (std::size_t{1} << 32), "permutation length must fit 32 bits");
  for (std::size_t i = 0; i < perm.size(); ++i) perm[i] = static_cast<std::uint32_t>(i);
  if (perm.size() < 2) return;
  // The draws are made ahead of the swaps, a block's worth at a time: which
  // words are accepted does not depend on the array. Scanning without a
  // branch per word avoids a misprediction at every rejection.
  std::array<std::uint32_t, NumpyMt19937::kBlockWords> partners;
  std::uint32_t i = static_cast<std::uint32_t>(perm.size() - 1);
  while (i >= 1) {
    const std::uint32_t mask = all_ones_covering(i);
    const std::uint32_t low = (mask >> 1) + 1;  // positions low..i share the mask
    while (i >= low) {
      // Each word lowers i by at most one, so i stays at or above low for
      // the first i - low words and may reach low - 1 only at the last one.
      const std::span<const std::uint32_t> words = gen.pending();
      const std::size_t count = std::min<std::size_t>(words.size(), i - low + 1);
      const std::uint32_t top = i;
      for (std::size_t w = 0; w < count; ++w) {
        const std::uint32_t j = words[w] & mask;
        partners[top - i] = j;  // a rejected draw is overwritten by the next one
        i = i + (j > i ? 1 : 0) - 1;
      }
      gen.take(count);
      for (std::uint32_t t = top; t > i; --t) std::swap(perm[t], perm[partners[top - t]]);
    }
  }
}

double numpy_random_double(NumpyMt19937& gen) {
  const std::uint32_t a = gen.next_u32() >> 5;
  const std::uint32_t b = gen.next_u32() >> 6;
  return (a * 67108864.0 + b) / 9007199254740992.0;
}

double NumpyLegacyGauss::next(NumpyMt19937& gen) {
  if (has_held_) {
    has_held_ = false;
    return held_;
  }
  double x1, x2, r2;
  do {
    x1 = 2.0 * numpy_random_double(gen) - 1.0;
    x2 = 2.0 * numpy_random_double(gen) - 1.0;
    r2 = x1 * x1 + x2 * x2;
  } while (r2 >= 1.0 || r2 == 0.0);
  // Operation order of the reference: r2 = x2*x2 + x1*x1 is the same sum
  // (addition commutes exactly); f = sqrt(-2 log(r2) / r2).
  const double f = std::sqrt(-2.0 * std::log(r2) / r2);
  held_ = f * x1;
  has_held_ = true;
  return f * x2;
}

}  // namespace quenfa::random
