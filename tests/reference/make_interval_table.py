#!/usr/bin/python3
"""Reference table of every percentile rank and interval bound of the built-in norms, made without
any of the program's code: the six frequency tables typed in from the norms' description, exact
rational percentile ranks, and the interval search run in 40-digit arithmetic (mpmath).

For each cell, raw score s (5 to 25) and level (95, 90):
  PR = (count at / 2 + count below) / N * 100, exact, written with 10 decimals, and as the
  double nearest it (pr_double), the value every build stores;
  each bound = the midpoint after exactly 15 halvings of [0, 1], where a step keeps the lower half
  when the mixture M(mid) > p, M the equal-weight mixture of Beta(c + 0.5, N - c + 0.5),
  c = count below .. count below + count at, and p = 0.025 / 0.975 (95) or 0.05 / 0.95 (90).
  Every midpoint is a multiple of 2^-16, so the bounds are written exactly.

M(mid) is summed from I_0 = betainc(a0, b0, 0, mid) and the exact identity
  I_x(a + 1, b - 1) = I_x(a, b) - t(a),  t(a) = x^a (1 - x)^(b - 1) / (a B(a, b)),
  t(a + 1) = t(a) (b - 1) / (a + 1) x / (1 - x);
the last term of every step is also computed directly with betainc and must agree to 1e-30, which
checks the whole chain. The script stops if any M(mid) lies within 1e-25 of p, where 40 digits
could not decide the step.

Usage: tests/reference/make_interval_table.py > tests/reference/interval_table.csv
Needs Debian's python3-mpmath (scripts/install-deps.sh bench). Takes a few minutes.
"""
from fractions import Fraction
from multiprocessing import Pool

import mpmath

mpmath.mp.dps = 40

FREQ = {  # raw scores 5 to 25
    ("female", "16-34"): [134, 74, 94, 81, 105, 67, 86, 92, 69, 78, 71, 56, 50, 44, 62, 47, 50, 35, 31, 18, 47],
    ("female", "35-54"): [293, 143, 191, 178, 150, 158, 123, 112, 95, 92, 80, 89, 65, 77, 73, 77, 58, 43, 39, 34, 100],
    ("female", "55+"): [513, 159, 234, 143, 149, 175, 124, 133, 110, 83, 98, 74, 68, 60, 44, 59, 47, 26, 36, 18, 79],
    ("male", "16-34"): [203, 88, 109, 91, 76, 67, 63, 55, 61, 45, 35, 35, 21, 18, 23, 21, 18, 10, 10, 5, 15],
    ("male", "35-54"): [425, 161, 179, 124, 115, 104, 104, 75, 75, 55, 63, 35, 47, 26, 30, 32, 21, 18, 11, 8, 35],
    ("male", "55+"): [771, 223, 215, 141, 144, 126, 85, 82, 50, 38, 44, 27, 28, 24, 12, 15, 16, 8, 6, 6, 24],
}
CELL_N = {("female", "16-34"): 1391, ("female", "35-54"): 2270, ("female", "55+"): 2432,
          ("male", "16-34"): 1069, ("male", "35-54"): 1743, ("male", "55+"): 2085}


def mixture(x, n, below, at):
    a, b = mpmath.mpf(below) + 0.5, mpmath.mpf(n - below) + 0.5
    term = mpmath.betainc(a, b, 0, x, regularized=True)
    total = term
    t = x ** a * (1 - x) ** (b - 1) / (a * mpmath.beta(a, b))
    q = x / (1 - x)
    for _ in range(at):
        term -= t
        t = t * (b - 1) / (a + 1) * q
        a, b = a + 1, b - 1
        total += term
    direct = mpmath.betainc(a, b, 0, x, regularized=True)
    assert abs(direct - term) < mpmath.mpf(10) ** -30, (n, below, at, x, direct, term)
    return total / (at + 1)


def bound(n, below, at, p):
    low, high = Fraction(0), Fraction(1)
    for _ in range(15):
        mid = (low + high) / 2
        m = mixture(mpmath.mpf(mid.numerator) / mid.denominator, n, below, at)
        assert abs(m - p) > mpmath.mpf(10) ** -25, (n, below, at, mid)
        if m <= p:
            low = mid
        else:
            high = mid
    return (low + high) / 2


def exact_decimal(f):
    """A fraction whose denominator is a power of two, written out in full."""
    digits = 0
    while (f * 10 ** digits).denominator != 1:
        digits += 1
    scaled = int(f * 10 ** digits)
    return f"{scaled // 10 ** digits}.{scaled % 10 ** digits:0{digits}d}"


def row(job):
    (gender, band), score, level = job
    freq, n = FREQ[(gender, band)], CELL_N[(gender, band)]
    assert sum(freq) == n
    below, at = sum(freq[: score - 5]), freq[score - 5]
    pr = (Fraction(at, 2) + below) / n * 100
    scaled = pr * 10 ** 10
    assert abs(scaled - round(scaled)) != Fraction(1, 2)
    assert abs(abs(scaled - int(scaled)) - Fraction(1, 2)) > Fraction(1, 10 ** 4)  # no near-tie
    tail = mpmath.mpf(100 - level) / 2 / 100
    lower = bound(n, below, at, tail)
    upper = bound(n, below, at, (mpmath.mpf(100 - level) / 2 + level) / 100)
    pr_text = f"{round(scaled) // 10 ** 10}.{round(scaled) % 10 ** 10:010d}"
    # The rank as every build stores it: the double nearest the exact value (Python rounds a
    # Fraction correctly), in the shortest text that reads back as that double.
    pr_double = repr(float(pr))
    return (f"{gender},{band},{score},{level},{below},{at},{n},{pr_text},{exact_decimal(lower)},"
            f"{exact_decimal(upper)},{pr_double}")


def main():
    jobs = [(cell, s, level) for cell in FREQ for s in range(5, 26) for level in (95, 90)]
    with Pool() as pool:
        rows = pool.map(row, jobs, chunksize=1)
    print("gender,age_band,score,level,count_below,count_at,cell_n,pr,lower,upper,pr_double")
    for r in rows:
        print(r)


if __name__ == "__main__":
    main()
