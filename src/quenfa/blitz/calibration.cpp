/*
 * Calibrates the blitz model. For each anchor set size it takes the first k positions of many
 * random permutations of the signature, scores them, and fits gamma distributions with location 0
 * to the positive and negative scores. anchor_sizes picks the sizes from an even grid up to the
 * maximum set size plus fixed small sizes. estimate_anchor_fits splits the anchors over streams
 * that are seeded alike and fit their anchors in order, in the worker pool when more than one
 * process is asked for, and estimate_model hands the fits to smooth_anchor_fits. Scores and fits
 * are computed in single precision through the compat routines, with each stream reusing one
 * AnchorScratch across its anchors.
 */
#include "quenfa/blitz/calibration.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include <oneapi/tbb/parallel_for.h>

#include "quenfa/blitz/compat/brent_root.hpp"
#include "quenfa/blitz/compat/numpy_log_f32.hpp"
#include "quenfa/blitz/compat/numpy_pairwise_sum.hpp"
#include "quenfa/blitz/compat/scipy_digamma.hpp"
#include "quenfa/blitz/repeated_subtraction.hpp"
#include "quenfa/core/internal_fault.hpp"
#include "quenfa/runtime/run_monitor.hpp"
#include "quenfa/runtime/worker_pool.hpp"

namespace quenfa::blitz {

namespace {

// Sizes always calibrated besides the grid; M + 10 and M + 30 follow.
constexpr std::uint64_t kFixedSizes[] = {1,  2,  3,  4,  5,  6,  7,  12, 16,
                                         20, 30, 40, 50, 60, 70, 80, 100};
// Below this many scores on either side one fit serves both sides.
constexpr std::size_t kMinSideSample = 250;

// Score of one random set in single precision: hits step up by their
// normalised weight, misses step down by 1/(n - k); the value of largest
// magnitude, first occurrence, is the score.
double random_set_score(const std::vector<double>& abs_scores,
                        const std::vector<std::uint32_t>& sorted_hits, double sum) {
  const std::size_t n = abs_scores.size();
  const std::size_t k = sorted_hits.size();
  // n − k is at least 1 because estimate_anchor admits only k below n.
  const double nm = 1.0 / static_cast<double>(n - k);
  const double nh = 1.0 / sum;
  const float d = static_cast<float>(nm);
  float w = 0.0f;
  // best stays NaN only if no step is taken; estimate_anchor drops scores that are not finite.
  double best = std::numeric_limits<double>::quiet_NaN();
  float best_abs = -std::numeric_limits<float>::infinity();
  const auto consider = [&] {
    if (std::fabs(w) > best_abs) {
      best_abs = std::fabs(w);
      best = static_cast<double>(w);
    }
  };
  std::size_t pos = 0;
  const auto miss_run = [&](std::size_t end) {
    // w only falls along a run of misses, so only its first and last values
    // can hold the largest magnitude.
    if (pos == end) return;
    w = w - d;
    consider();
    // The remaining end − pos − 1 steps of d are applied at once: a run of 5 misses takes one
    // step, is considered, takes four more and is considered again.
    w = subtract_repeatedly(w, d, end - pos - 1);
    pos = end;
    consider();
  };
  for (std::uint32_t h : sorted_hits) {
    miss_run(h);
    // The hit's step is formed in double as written and only then rounded to float, so its
    // rounding follows that order of operations.
    w = w + static_cast<float>((abs_scores[h] * nh + nm) - nm);
    consider();
    // The next run of misses starts just past this hit.
    pos = static_cast<std::size_t>(h) + 1;
  }
  // The misses after the last hit, up to position n.
  miss_run(n);
  return best;
}

// Distinct positions in ascending order, through a bitmap of all positions
// (all clear before and after): cheaper than sorting them.
void sort_distinct_positions(std::span<const std::uint32_t> positions,
                             std::vector<std::uint64_t>& bitmap, std::vector<std::uint32_t>& out) {
  // Duplicates set the same bit and come out once.
  for (std::uint32_t p : positions) bitmap[p / 64] |= std::uint64_t{1} << (p % 64);
  out.clear();
  for (std::size_t w = 0; w < bitmap.size(); ++w) {
    for (std::uint64_t bits = bitmap[w]; bits != 0; bits &= bits - 1) {
      // Each set bit gives a position: bit 3 of word 1 is position 67.
      out.push_back(static_cast<std::uint32_t>(w * 64 + std::countr_zero(bits)));
    }
    // Each word is cleared as it is read, leaving the bitmap all zero for the next call.
    bitmap[w] = 0;
  }
}

}  // namespace

Result<std::vector<std::uint64_t>> anchor_sizes(std::uint64_t max_size, std::uint64_t anchors,
                                                std::size_t n) {
  // A max_size of 0 is treated as 1.
  const std::uint64_t m = std::max<std::uint64_t>(1, max_size);
  std::vector<std::uint64_t> sizes;
  if (anchors == 1) {
    sizes.push_back(1);
  } else {
    for (std::uint64_t l = 0; l < anchors; ++l) {
      // An even grid from 1 to m, truncated: m 100 with 4 anchors gives 1, 34, 67 and 100.
      const double x =
          (static_cast<double>(l) * static_cast<double>(m - 1)) / static_cast<double>(anchors - 1) +
          1.0;
      sizes.push_back(static_cast<std::uint64_t>(x));
    }
  }
  sizes.insert(sizes.end(), std::begin(kFixedSizes), std::end(kFixedSizes));
  sizes.push_back(m + 10);
  sizes.push_back(m + 30);
  std::sort(sizes.begin(), sizes.end());
  sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
  // A set needs at least one miss, so sizes of n or more are dropped: with n 50, sizes 50, 60, 70
  // and up go.
  std::erase_if(sizes, [&](std::uint64_t s) { return s == 0 || s >= n; });
  if (sizes.empty()) return Error{"blitz calibration produced no valid anchor set sizes."};
  return sizes;
}

std::size_t stream_for_anchor(std::size_t j, std::size_t anchor_count, std::uint64_t processes) {
  // With one process every anchor runs on stream 0.
  if (processes <= 1) return 0;
  const std::size_t streams =
      static_cast<std::size_t>(std::min<std::uint64_t>(anchor_count, processes));
  // With four streams anchors 0 to 3 take streams 0 to 3, and from 4 on the table applies: anchor
  // 4 goes to stream 1, 5 to 2, 6 to 0, 7 to 3.
  if (streams == 4 && j >= 4) {
    constexpr std::size_t kFourStreamOrder[] = {1, 2, 0, 3};
    return kFourStreamOrder[j % 4];
  }
  return j % streams;
}

Result<std::pair<double, double>> fit_gamma_floc0_with_scratch(std::span<const double> sample,
                                                               AnchorScratch& scratch) {
  std::vector<float>& y = scratch.values;
  std::vector<float>& logs = scratch.logs;
  y.clear();
  logs.clear();
  for (double v : sample) {
    // Values that are not finite or not positive are left out of the fit.
    if (std::isfinite(v) && v > 0) y.push_back(static_cast<float>(v));
  }
  if (y.empty()) return Error{"cannot fit gamma distribution to an empty positive sample."};
  for (float v : y) logs.push_back(compat::numpy_log_f32(v));
  const float count = static_cast<float>(y.size());
  const float mean = compat::numpy_pairwise_sum_f32(y) / count;
  const float meanlog = compat::numpy_pairwise_sum_f32(logs) / count;
  const float s = compat::numpy_log_f32(mean) - meanlog;
  const float shifted = s + (-3.0f);
  // A closed-form first estimate of the shape from s, the log of the mean minus the mean of the
  // logs.
  const float aest = (std::sqrt(24.0f * s + shifted * shifted) + (3.0f - s)) / (s * 12.0f);
  // The root is searched between 0.6 and 1.4 times that estimate.
  const double xa = static_cast<double>(0.6f * aest);
  const double xb = static_cast<double>(aest * 1.4f);
  const double target = static_cast<double>(s);
  // f is zero where log a − ψ(a) equals s, the likelihood equation for the gamma shape with
  // location fixed at 0.
  const auto f = [&](double a) { return (std::log(a) - compat::scipy_digamma(a)) - target; };
  const double fa = f(xa), fb = f(xb);
  double shape;
  if (fa == 0.0) {
    shape = xa;
  } else if (fb == 0.0) {
    shape = xb;
  } else if (!std::isfinite(fa) || !std::isfinite(fb) || std::signbit(fa) == std::signbit(fb)) {
    shape = (xa + xb) * 0.5;  // no bracket: the midpoint, without iterating
  } else {
    shape = compat::brent_root(f, xa, xb);
  }
  // The scale follows from the shape as mean / shape.
  const double scale = static_cast<double>(mean / static_cast<float>(shape));
  return std::pair{shape, scale};
}

// Permutations drawn between two looks at the run's stop flag.
constexpr std::uint64_t kPermutationsBetweenStopChecks = 64;

Result<AnchorFit> estimate_anchor(const BlitzSignature& signature, std::uint64_t k,
                                  std::uint64_t permutations, bool symmetric,
                                  random::NumpyMt19937& stream, AnchorScratch& scratch,
                                  const runtime::RunMonitor& run) {
  const std::vector<double>& abs_scores = signature.abs_scores;
  const std::size_t n = abs_scores.size();
  QUENFA_ENSURE(k > 0 && k < n, "anchor size must lie strictly between 0 and n");
  std::vector<std::uint32_t>& perm = scratch.permutation;
  perm.resize(n);
  // The bitmap starts all clear, as sort_distinct_positions needs.
  scratch.hit_bitmap.assign((n + 63) / 64, 0);
  scratch.sample.clear();
  for (std::uint64_t p = 0; p < permutations; ++p) {
    // The stop flag is read every 64 permutations, so an interruption takes effect at those
    // points.
    if (p % kPermutationsBetweenStopChecks == 0) run.check_stop();
    random::numpy_permutation(perm, stream);
    // The first k entries of a fresh permutation are the random set.
    const std::span<const std::uint32_t> hits(perm.data(), k);
    double sum = 0.0;
    for (std::uint32_t h : hits) sum += abs_scores[h];  // in drawn order
    double score = 0.0;
    // A zero weight sum scores 0 without the walk, which would divide by it; such a 0 enters no
    // fit.
    if (sum != 0.0) {
      sort_distinct_positions(hits, scratch.hit_bitmap, scratch.sorted_hits);
      score = random_set_score(abs_scores, scratch.sorted_hits, sum);
    }
    if (std::isfinite(score)) scratch.sample.push_back(score);
  }
  if (scratch.sample.empty()) {
    return Error{"blitz calibration generated no finite enrichment scores for set size " +
                 std::to_string(k) + "."};
  }
  scratch.positive.clear();
  scratch.negative.clear();
  for (double v : scratch.sample) {
    if (v > 0) scratch.positive.push_back(v);
    if (v < 0) scratch.negative.push_back(v);
  }
  const std::size_t pos = scratch.positive.size(), neg = scratch.negative.size();
  AnchorFit fit;
  // With fewer than 250 scores on either side, or symmetric asked for, one fit on the magnitudes
  // serves both sides.
  if (neg < kMinSideSample || pos < kMinSideSample || symmetric) {
    std::vector<double> magnitudes;
    for (double v : scratch.sample) {
      if (v != 0) magnitudes.push_back(std::fabs(v));
    }
    auto both = fit_gamma_floc0_with_scratch(magnitudes, scratch);
    if (!both) return Error{both.error()};
    fit.alpha_pos = fit.alpha_neg = both.value().first;
    fit.beta_pos = fit.beta_neg = both.value().second;
  } else {
    auto up = fit_gamma_floc0_with_scratch(scratch.positive, scratch);
    if (!up) return Error{up.error()};
    // Negative scores are flipped to magnitudes for their fit; the count neg was taken before.
    for (double& v : scratch.negative) v = -v;
    auto down = fit_gamma_floc0_with_scratch(scratch.negative, scratch);
    if (!down) return Error{down.error()};
    std::tie(fit.alpha_pos, fit.beta_pos) = up.value();
    std::tie(fit.alpha_neg, fit.beta_neg) = down.value();
  }
  // Zero scores are not counted: 600 positive and 400 negative give 0.6.
  fit.pos_ratio = pos + neg == 0 ? 0.5 : static_cast<double>(pos) / static_cast<double>(pos + neg);
  // Too few scores, or scores all of one magnitude, leave the fit without a
  // finite positive shape and scale; a model built on it would give every
  // pathway an infinite NES.
  const auto usable = [](double shape, double scale) {
    return std::isfinite(shape) && shape > 0 && std::isfinite(scale) && scale > 0;
  };
  if (!usable(fit.alpha_pos, fit.beta_pos) || !usable(fit.alpha_neg, fit.beta_neg)) {
    return Error{"blitz calibration cannot fit a gamma distribution for set size " +
                 std::to_string(k) + " from " + std::to_string(pos + neg) +
                 " nonzero random scores; use more permutations (nPermSimple) or more genes."};
  }
  return fit;
}

Result<std::vector<AnchorFit>> estimate_anchor_fits(const BlitzSignature& signature,
                                                    const std::vector<std::uint64_t>& sizes,
                                                    const BlitzOptions& options) {
  const std::size_t count = sizes.size();
  // The stream count matches stream_for_anchor: at most one stream per anchor, and one when
  // processes is 1 or less.
  const std::size_t streams =
      options.processes <= 1
          ? 1
          : static_cast<std::size_t>(std::min<std::uint64_t>(count, options.processes));
  std::vector<std::optional<AnchorFit>> fits(count);
  std::vector<std::optional<Error>> errors(streams);
  runtime::RunMonitor& run = runtime::current_run();
  // The calibration stage has one step per anchor and advances once per anchor fitted.
  run.begin_stage(runtime::stage::kCalibration, count);
  const auto run_stream = [&](std::size_t s) {
    // Every stream is seeded with the same seed, so its draws depend only on the seed and the
    // anchors it takes, not on thread scheduling.
    random::NumpyMt19937 stream = random::numpy_mt19937(options.seed);
    AnchorScratch scratch;
    for (std::size_t j = 0; j < count; ++j) {
      if (stream_for_anchor(j, count, options.processes) != s) continue;
      auto fit = estimate_anchor(signature, sizes[j], options.permutations, options.symmetric,
                                 stream, scratch, run);
      if (!fit) {
        errors[s] = Error{fit.error()};
        // A stream stops at its first failure; the others carry on.
        return;
      }
      fits[j] = fit.value();
      run.advance();
    }
  };
  if (streams == 1) {
    run_stream(0);
  } else {
    runtime::run_in_worker_pool(
        [&] { oneapi::tbb::parallel_for(std::size_t{0}, streams, run_stream); });
  }
  for (const auto& error : errors) {
    if (error) return *error;  // the lowest failing stream's error
  }
  std::vector<AnchorFit> out;
  out.reserve(count);
  for (const auto& fit : fits) {
    // Reached only when no stream failed, so every anchor has been fitted.
    QUENFA_ENSURE(fit.has_value(), "every anchor fit should be populated");
    out.push_back(*fit);
  }
  return out;
}

Result<BlitzModel> estimate_model(const BlitzSignature& signature, std::uint64_t max_size,
                                  const BlitzOptions& options) {
  auto sizes = anchor_sizes(max_size, options.anchors, signature.abs_scores.size());
  if (!sizes) return Error{sizes.error()};
  auto fits = estimate_anchor_fits(signature, sizes.value(), options);
  if (!fits) return Error{fits.error()};
  // The seed is passed on to the smoothing step as well.
  return smooth_anchor_fits(sizes.value(), fits.value(), options.seed);
}

}  // namespace quenfa::blitz
