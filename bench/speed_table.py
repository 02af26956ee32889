"""The speed goals of the default call, blitz and decor, timed for this
checkout and for a baseline build in the same run, with the ratio.

Every row runs in a fresh interpreter per repeat (the worker pool keeps the
size of its first request, and blitz's cold row needs an empty model cache);
the figure is the fastest repeat of the analysis call alone, and the peak
resident memory is that process's ru_maxrss. The baseline is another
interpreter with its own quenfamod, e.g. a virtual environment into which the
commit before the change was installed:

    git worktree add --detach ../base <commit>
    python3 -m venv --system-site-packages ../venv-base
    ../venv-base/bin/pip install ../base
    python bench/speed_table.py --baseline-python ../venv-base/bin/python

The calibration row (swaps per second per thread) comes from the C++
calibration benchmark, built in this checkout and, with --baseline-root, in
the baseline's source tree.
"""

import argparse
import pathlib
import re
import subprocess
import sys
import textwrap

import workloads

HERE = pathlib.Path(__file__).resolve().parent
EXPRESSION = workloads.DATA / "expression.tsv.gz"
CACHE = workloads.OUT / "decor_cache_go_bp_full.tsv.gz"
COMMON = dict(seed=1, minSize=workloads.MIN_SIZE, maxSize=workloads.MAX_SIZE)
DECOR = dict(method="decor", decor_cache=str(CACHE), decor_expression=str(EXPRESSION))

# name -> (workload, nproc, options, calls per process; the last call is timed)
ROWS = {
    "default W-real nproc 2": ("W-real", 2, {}, 1),
    "default W-real nproc 1": ("W-real", 1, {}, 1),
    "simple 10000 W-20k nproc 1": ("W-20k", 1, dict(mode="simple", nperm=10000), 1),
    "simple 10000 W-20k nproc 2": ("W-20k", 2, dict(mode="simple", nperm=10000), 1),
    "blitz cold W-20k nproc 2": ("W-20k", 2, dict(mode="blitz"), 1),
    "blitz warm W-20k nproc 1": ("W-20k", 1, dict(mode="blitz"), 2),
    "decor simple W-real nproc 1": ("W-real", 1, dict(DECOR, mode="simple", nperm=1000), 1),
    "decor multilevel W-real nproc 2": ("W-real", 2, dict(DECOR, mode="multilevel"), 1),
}
GROUPS = {
    "default": [name for name in ROWS if name.startswith(("default", "simple"))],
    "blitz": [name for name in ROWS if name.startswith("blitz")] + ["calibration"],
    "decor": [name for name in ROWS if name.startswith("decor")],
}

CHILD = textwrap.dedent("""
    import json, resource, sys, time
    sys.path.insert(0, sys.argv[1])
    import quenfamod, workloads
    workload, nproc, options, calls = json.loads(sys.argv[2])
    ranks, gmt = {"W-real": workloads.w_real, "W-20k": workloads.w_20k}[workload]()
    for _ in range(calls):
        start = time.perf_counter()
        quenfamod.run_gsea_py(ranks, str(gmt), nproc=nproc, **options)
        seconds = time.perf_counter() - start
    print(seconds, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024)
""")


def time_row(python, name):
    import json
    workload, nproc, options, calls = ROWS[name]
    spec = json.dumps([workload, nproc, dict(COMMON, **options), calls])
    done = subprocess.run([python, "-c", CHILD, str(HERE), spec], capture_output=True,
                          text=True, check=True)
    seconds, peak = done.stdout.split()
    return float(seconds), float(peak)


def calibration_rate(root):
    """Swaps per second per thread of the calibration benchmark on W-20k, 1 process."""
    build = root / "build" / "bench"
    subprocess.run(["cmake", "-S", str(root), "-B", str(build), "-G", "Ninja",
                    "-DCMAKE_BUILD_TYPE=Release", "-DQUENFA_BUILD_BENCH=ON",
                    "-DQUENFA_BUILD_PYTHON=OFF"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", str(build), "--target",
                    "quenfa_blitz_calibration_bench"], check=True, stdout=subprocess.DEVNULL)
    from classic_bench import write_ranks
    ranks, gmt = workloads.w_20k()
    path = write_ranks("W-20k", ranks)
    done = subprocess.run([str(build / "bench" / "quenfa_blitz_calibration_bench"), str(path),
                           str(gmt), "1"], capture_output=True, text=True, check=True)
    rates = re.findall(r"([0-9.]+) million swaps/s", done.stdout)
    if not rates:
        raise SystemExit(f"no swap rate in the calibration output:\n{done.stdout}")
    return max(float(rate) for rate in rates)


def ensure_decor_cache(python):
    if CACHE.exists():
        return
    code = ("import sys; sys.path.insert(0, sys.argv[1]); import quenfamod, workloads; "
            "ranks, gmt = workloads.w_real(); "
            f"quenfamod.run_gsea_py(ranks, str(gmt), nproc=2, mode='simple', nperm=10, "
            f"**{DECOR!r})")
    subprocess.run([python, "-c", code, str(HERE)], check=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--baseline-python", help="interpreter whose quenfamod is the baseline")
    parser.add_argument("--baseline-root", type=pathlib.Path,
                        help="source tree of the baseline, for the calibration row")
    parser.add_argument("--groups", nargs="+", choices=list(GROUPS), default=list(GROUPS))
    parser.add_argument("--repeats", type=int, default=3)
    args = parser.parse_args()
    names = [name for group in args.groups for name in GROUPS[group]]
    if any(name.startswith("decor") for name in names):
        ensure_decor_cache(sys.executable)
    print(f"W-real and W-20k, sizes {workloads.MIN_SIZE}..{workloads.MAX_SIZE}, seed 1; "
          f"fastest of {args.repeats} fresh processes per row; decor cache {CACHE.name}")
    print(f"{'row':34} {'this s':>9} {'MiB':>7} {'base s':>9} {'MiB':>7} {'base/this':>9}")
    for name in names:
        if name == "calibration":
            this = calibration_rate(HERE.parent)
            base = calibration_rate(args.baseline_root) if args.baseline_root else None
            ratio = f"{this / base:9.2f}" if base else ""
            base_text = f"{base:9.1f}" if base else ""
            print(f"{'calibration W-20k M swaps/s/thread':34} {this:9.1f} {'':7} "
                  f"{base_text:>9} {'':7} {ratio}", flush=True)
            continue
        this, base = (float("inf"), 0.0), (float("inf"), 0.0)
        for _ in range(args.repeats):
            # Alternate the two builds so that a change of machine load hits both.
            seconds, peak = time_row(sys.executable, name)
            this = (min(this[0], seconds), max(this[1], peak))
            if args.baseline_python:
                seconds, peak = time_row(args.baseline_python, name)
                base = (min(base[0], seconds), max(base[1], peak))
        line = f"{name:34} {this[0]:9.3f} {this[1]:7.0f}"
        if args.baseline_python:
            line += f" {base[0]:9.3f} {base[1]:7.0f} {base[0] / this[0]:9.2f}"
        print(line, flush=True)


if __name__ == "__main__":
    main()
