"""Permutations of numpy.random.RandomState, for random/numpy_random_test.cpp,
which runs this script.

usage: numpy_permutation.py SEED N COUNT
  -> COUNT successive RandomState(SEED).permutation(N), then the next 3 raw
     words of the same stream, all on one line.
"""

import sys

import numpy as np

seed, n, count = (int(arg) for arg in sys.argv[1:4])
rs = np.random.RandomState(seed)
values = [int(v) for _ in range(count) for v in rs.permutation(n)]
values += [int(v) for v in rs._bit_generator.random_raw(3)]
print(" ".join(str(v) for v in values))
