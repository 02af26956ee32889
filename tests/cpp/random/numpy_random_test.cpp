// The block generator and the permutation draw words ahead, a block of 624 at
// a time: the tests cross many block boundaries, at varying offsets, and
// compare with the one-word-at-a-time generator and with NumPy itself.
#include "quenfa/random/numpy_random.hpp"

#include <gtest/gtest.h>

#include "support/command_output.hpp"

#include <array>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "quenfa/random/r_streams.hpp"

namespace quenfa::random {
namespace {

TEST(NumpyMt19937, BlockWordsEqualTheScalarStreamAcrossRefills) {
  for (const std::uint32_t seed : {0u, 1u, 5489u, 4294967295u}) {
    NumpyMt19937 block(seed);
    RMt19937SeedCompat scalar = RMt19937SeedCompat::seed_standard(seed);
    // Alternate single words with runs taken from pending(), of lengths that
    // end at, just before and just after block boundaries.
    std::size_t compared = 0;
    for (const std::size_t run : {1u, 622u, 1u, 623u, 624u, 625u, 1u, 1500u, 7u, 3000u}) {
      ASSERT_EQ(block.next_u32(), scalar.next_u32()) << seed << " word " << compared++;
      for (std::size_t left = run; left > 0;) {
        const auto words = block.pending();
        ASSERT_FALSE(words.empty());
        const std::size_t count = std::min(left, words.size());
        for (std::size_t i = 0; i < count; ++i) {
          ASSERT_EQ(words[i], scalar.next_u32()) << seed << " word " << compared++;
        }
        block.take(count);
        left -= count;
      }
    }
  }
}

TEST(NumpyMt19937, BaselineAndAvx2BlockPassesGiveTheScalarWords) {
  // refill() runs one of the two builds on this machine; each is checked.
  std::vector<void (*)(std::uint32_t*, std::uint32_t*)> passes = {detail::block_pass_baseline};
  if (detail::cpu_has_avx2()) passes.push_back(detail::block_pass_avx2);
  for (const auto pass : passes) {
    for (const std::uint32_t seed : {0u, 5489u, 4294967295u}) {
      RMt19937SeedCompat scalar = RMt19937SeedCompat::seed_standard(seed);
      auto state = RMt19937SeedCompat::seed_standard(seed).mt;
      std::array<std::uint32_t, NumpyMt19937::kBlockWords> block;
      for (int b = 0; b < 4; ++b) {
        pass(state.data(), block.data());
        for (std::size_t i = 0; i < block.size(); ++i) {
          ASSERT_EQ(block[i], scalar.next_u32()) << seed << " block " << b << " word " << i;
        }
      }
    }
  }
}

TEST(NumpyPermutation, SuccessivePermutationsAndTheWordsAfterMatchRandomState) {
  struct Case {
    std::uint32_t seed;
    std::size_t n, count;
  };
  // Single-element and pair permutations; lengths around one block of words;
  // lengths spanning many blocks, with masks just above and below a power of 2.
  const Case cases[] = {{3, 1, 2},    {7, 2, 5},    {11, 623, 4}, {12, 625, 3},
                        {0, 1025, 3}, {9, 4096, 2}, {5, 5000, 2}, {42, 20000, 1}};
  for (const Case& c : cases) {
    const std::string command = "python3 " QUENFA_TEST_DATA_DIR "/numpy_permutation.py " +
                                std::to_string(c.seed) + " " + std::to_string(c.n) + " " +
                                std::to_string(c.count);
    const auto text = ::quenfa::test_support::command_output(command);
    if (!text) QUENFA_REFERENCE_TOOL_MISSING("python3 with numpy is needed: " + command);
    std::vector<std::uint64_t> expected;
    std::istringstream in(*text);
    for (std::uint64_t v; in >> v;) expected.push_back(v);
    ASSERT_EQ(expected.size(), c.n * c.count + 3) << command;

    NumpyMt19937 gen(c.seed);
    std::vector<std::uint64_t> got;
    std::vector<std::uint32_t> perm(c.n);
    for (std::size_t p = 0; p < c.count; ++p) {
      numpy_permutation(perm, gen);
      got.insert(got.end(), perm.begin(), perm.end());
    }
    for (int w = 0; w < 3; ++w) got.push_back(gen.next_u32());
    EXPECT_EQ(got, expected) << command;
  }
}

}  // namespace
}  // namespace quenfa::random
