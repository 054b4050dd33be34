#!/usr/bin/python3
"""A study file long enough to be cut into many pieces, for the page's helpers to score, each case
with a twist of its own where it sits between pieces, as the page and quillon-batch both read it.

Usage: pieces_study.py PATH twists|open-quote
  twists: refused rows early and late, a quoted line break in every fifth row, a byte that is no
    UTF-8 in a kept column, a row of 2 MB within the limits (longer than a piece, and unended
    for more than 1 MiB after a slice of the page's 1 MiB, where the pieces must all be back before
    it is read), and no line end after the last row;
  open-quote: a quote opened late and never closed.
"""
import sys

ROWS = 40_000


def row(n, case):
    if case == "twists":
        if n == 7001:
            return b"A,x,40,12,bad gender"
        if n == 33000:
            return b"B,f,40,40,too high"
        if n == 20000:
            return b"G" + b"g" * 1_000_000 + b",f,30,12," + b"n" * 1_000_000
        if n == 25000:
            return b"C,m,50,14,caf\xe9"
        if n % 5 == 0:
            return b'Q%d,f,30,12,"line ,\r\nnext ""quoted"""' % n
    if case == "open-quote" and n == 30000:
        return b'H,f,30,12,"open'
    return b"P%d,%s,%d,%d,visit %d" % (100000 + n, b"fm"[n % 2 : n % 2 + 1], 16 + n % 70, 5 + n % 21, n % 4)


def write(path, case):
    with open(path, "wb") as f:
        f.write(b"id,gender,age,raw_score,note\n")
        f.write(b"\n".join(row(n, case) for n in range(1, ROWS + 1)))
        if case != "twists":
            f.write(b"\n")


if __name__ == "__main__":
    write(sys.argv[1], sys.argv[2])
