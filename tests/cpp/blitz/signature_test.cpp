// Signature preparation and pathway cleaning. Cleaned pathways are compared
// with CPython's sets under PYTHONHASHSEED=0 (data/blitz/python_sets.py: the
// "clean" lines, committed and live), the signature with hand-made lists and
// one NumPy mean.
#include "quenfa/blitz/signature.hpp"

#include <gtest/gtest.h>

#include "support/command_output.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "blitz/python_set_vectors.hpp"

namespace quenfa::blitz {
namespace {

using testing::VectorLine;

// Returns hit_set's positions in its slot order, the order CPython's set of the same hit indices
// iterates in, for comparison with the fourth field of a clean line.
std::vector<std::size_t> slot_order(const PythonIntSet& set) {
  return {set.begin(), set.end()};
}

// Signature names in rank order (strictly decreasing scores), one pathway.
CleanedPathway clean_one(const std::vector<std::string>& names,
                         const std::vector<std::string>& genes) {
  // Scores names.size() - i fall strictly, e.g. three names get 3, 2, 1, so prepare_signature
  // keeps the given order and a hit's index is the name's position in names.
  RankedList ranked;
  ranked.genes = names;
  for (std::size_t i = 0; i < names.size(); ++i) {
    ranked.scores.push_back(static_cast<double>(names.size() - i));
  }
  // No centring, so the scores stay as built; the single pathway "P" has an empty third field.
  auto cleaned = clean_pathways(prepare_signature(ranked, false), {Pathway{"P", genes, {}}});
  // EXPECT rather than ASSERT because the helper returns a value; at(0) then throws instead of
  // reading past the end when no pathway comes back.
  EXPECT_EQ(cleaned.size(), 1u);
  return cleaned.at(0);
}

// Returns the number of clean lines checked.
int check_clean_lines(const std::vector<VectorLine>& lines) {
  int checked = 0;
  for (const VectorLine& line : lines) {
    // Every other line kind belongs to the set tests, which skip clean lines in turn.
    if (line.head.at(0) != "clean") continue;
    const auto names = testing::decode_keys(line.fields.at(0));
    const auto genes = testing::decode_keys(line.fields.at(1));
    // Field 2 holds the expected hits as positions into names, in CPython's list(set(names) &
    // set(genes)) order; field 3 holds hit_set's iteration order.
    const auto hits = testing::to_indices(line.fields.at(2));
    const std::string where = line.label() + " (" + std::to_string(names.size()) + " names, " +
                              std::to_string(genes.size()) + " genes)";
    const CleanedPathway got = clean_one(names, genes);
    EXPECT_EQ(got.hits, hits) << where;
    std::vector<std::string> expected_genes;
    // Expected genes are the names at those hits, so genes and hits must agree entry by entry.
    for (std::size_t h : hits) expected_genes.push_back(names.at(h));
    EXPECT_EQ(got.genes, expected_genes) << where;
    // sorted_hits must be the hits ascending: sorted and a permutation of hits.
    EXPECT_TRUE(std::is_sorted(got.sorted_hits.begin(), got.sorted_hits.end())) << where;
    EXPECT_TRUE(std::is_permutation(got.sorted_hits.begin(), got.sorted_hits.end(),
                                    got.hits.begin(), got.hits.end()))
        << where;
    EXPECT_EQ(slot_order(got.hit_set), testing::to_indices(line.fields.at(3))) << where;
    ++checked;
  }
  return checked;
}

TEST(CleanPathwaysGroundTruth, CommittedVectors) {
  // Requiring more than 20 lines keeps the test from passing on a file with no clean lines.
  EXPECT_GT(check_clean_lines(testing::read_committed_vectors()), 20);
}

TEST(CleanPathwaysGroundTruth, LiveCPython) {
  std::string why;
  const auto lines = testing::run_live_vectors("clean", why);
  // When the reference tool cannot run, why holds the reason and the macro handles the skip.
  if (!lines) QUENFA_REFERENCE_TOOL_MISSING(why);
  // The live script must yield at least 1000 clean lines.
  EXPECT_GE(check_clean_lines(*lines), 1000);
}

TEST(CleanPathways, EqualSizesIterateThePathwaysSet) {
  // CPython: list(set(names) & set(genes)) == [G26, G99, G0, G16]; iterating
  // the signature's set instead would give [G0, G16, G26, G99].
  const CleanedPathway got = clean_one({"G16", "G0", "G26", "G99"}, {"G99", "G26", "G16", "G0"});
  EXPECT_EQ(got.genes, (std::vector<std::string>{"G26", "G99", "G0", "G16"}));
  // Hits are ranks in names: G26 sits at position 2 and G99 at 3.
  EXPECT_EQ(got.hits, (std::vector<std::size_t>{2, 3, 1, 0}));
  EXPECT_EQ(got.sorted_hits, (std::vector<std::size_t>{0, 1, 2, 3}));
}

TEST(CleanPathways, KeepsEveryPathwayInOrder) {
  RankedList ranked;
  ranked.genes = {"A", "B", "C"};
  ranked.scores = {3, 2, 1};
  // Two pathways share the name "dup"; each is still kept and reported in input order, and genes
  // absent from the signature give no hits.
  const PathwayDb db = {{"dup", {"C", "A", "C", "A"}, {}},
                        {"none", {"X", "Y"}, {}},
                        {"empty", {}, {}},
                        {"dup", {"B"}, {}}};
  const auto cleaned = clean_pathways(prepare_signature(ranked, false), db);
  ASSERT_EQ(cleaned.size(), 4u);
  std::vector<std::size_t> sizes;
  for (std::size_t k = 0; k < db.size(); ++k) {
    EXPECT_EQ(cleaned[k].name, db[k].name);
    sizes.push_back(cleaned[k].genes.size());
    // hit_set holds one entry per distinct hit, so its used() equals the gene count.
    EXPECT_EQ(cleaned[k].hit_set.used(), cleaned[k].genes.size());
  }
  EXPECT_EQ(sizes, (std::vector<std::size_t>{2, 0, 0, 1}));  // a repeated gene counts once
  // With scores 3, 2, 1 the order is A, B, C, so B's rank is 1.
  EXPECT_EQ(cleaned[3].hits, (std::vector<std::size_t>{1}));
}

// One prepare_signature case: the input genes, scores and centring flag, then the expected names
// and absolute scores in rank order.
struct SignatureCase {
  const char* what;
  std::vector<std::string> genes;
  std::vector<double> scores;
  bool center;
  std::vector<std::string> names;
  std::vector<double> abs_scores;
};

TEST(PrepareSignature, Cases) {
  const double kNaN = std::numeric_limits<double>::quiet_NaN();
  // Centred example: the mean of 6, 2, 1 is 3, giving 3, -1, -2, which keeps the order A, B, C and
  // has absolute values 3, 1, 2.
  const std::vector<SignatureCase> cases = {
      {"plain", {"A", "B", "C"}, {6, 2, 1}, false, {"A", "B", "C"}, {6, 2, 1}},
      {"centred", {"A", "B", "C"}, {6, 2, 1}, true, {"A", "B", "C"}, {3, 1, 2}},
      {"sorted by score, absolute values",
       {"A", "B", "C"},
       {-4, 5, 0},
       false,
       {"B", "C", "A"},
       {5, 0, 4}},
      {"a repeated gene keeps its higher score",
       {"A", "B", "A"},
       {1, 2, 3},
       false,
       {"A", "B"},
       {3, 2}},
      {"equal scores keep the earlier position",
       {"A", "B", "A", "C"},
       {2, 1, 2, 1},
       false,
       {"A", "B", "C"},
       {2, 1, 1}},
      // The mean is over the kept scores: (6 + 2 + 1) / 3, not (6 + 2 + 1 + 1) / 4.
      {"centred after dropping repeats",
       {"A", "B", "A", "C"},
       {6, 2, 1, 1},
       true,
       {"A", "B", "C"},
       {3, 1, 2}},
      {"genes past the scores are ignored", {"A", "B", "C"}, {1, 2}, false, {"B", "A"}, {2, 1}},
      {"empty", {}, {}, true, {}, {}},
      // NumPy: np.sum gives 24 here (pairwise), a left-to-right sum 32.
      {"mean by NumPy's pairwise sum",
       {"g0", "g1", "g2", "g3", "g4", "g5", "g6", "g7", "g8", "g9"},
       {1e16, 3, 3, 3, 3, 3, 3, 3, 3, -1e16},
       true,
       {"g0", "g1", "g2", "g3", "g4", "g5", "g6", "g7", "g8", "g9"},
       {9999999999999998.0, 0.6000000000000001, 0.6000000000000001, 0.6000000000000001,
        0.6000000000000001, 0.6000000000000001, 0.6000000000000001, 0.6000000000000001,
        0.6000000000000001, 1.0000000000000002e+16}},
      {"negative zero loses its sign", {"A"}, {-0.0}, false, {"A"}, {0.0}},
  };
  for (const SignatureCase& c : cases) {
    RankedList ranked;
    ranked.genes = c.genes;
    ranked.scores = c.scores;
    const BlitzSignature sig = prepare_signature(ranked, c.center);
    EXPECT_EQ(sig.names, c.names) << c.what;
    ASSERT_EQ(sig.abs_scores.size(), c.abs_scores.size()) << c.what;
    for (std::size_t i = 0; i < c.abs_scores.size(); ++i) {
      // EXPECT_EQ treats -0.0 and 0.0 as equal, so the sign is checked separately.
      EXPECT_EQ(sig.abs_scores[i], c.abs_scores[i]) << c.what << " at " << i;
      EXPECT_FALSE(std::signbit(sig.abs_scores[i])) << c.what << " at " << i;
    }
  }
  // NaN scores have no specified order; every gene is still kept once.
  RankedList with_nan;
  with_nan.genes = {"A", "B", "C", "B"};
  with_nan.scores = {kNaN, 1, kNaN, 2};
  // Four entries with B repeated leave three distinct names, whatever order the NaNs take.
  EXPECT_EQ(prepare_signature(with_nan, false).names.size(), 3u);
}

}  // namespace
}  // namespace quenfa::blitz
