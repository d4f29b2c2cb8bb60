#!/usr/bin/env python3
"""Independent computation of the Allan deviation and the magnetometer fit with numpy/scipy.

Usage: crosscheck.py DIR. DIR holds rate.txt (sample rate in Hz, then one rate sample a
line), taus.txt (the averaging factors m, one a line) and mag.txt (x y z a line). Prints
"adev M VALUE" lines, then "hard X Y Z", "soft" with the nine entries row by row, "radius R".
"""
import sys

import numpy as np
from scipy.optimize import least_squares


def overlapping_adev(y, m):
    # Phase from the rate, then the second differences at lag m.
    x = np.concatenate(([0.0], np.cumsum(y)))
    d = x[2 * m:] - 2.0 * x[m:-m] + x[:-2 * m]
    return np.sqrt(np.mean(d * d) / (2.0 * m * m))


def fit_ellipsoid(p):
    # Start from a sphere: centre by linear least squares on |p|^2 = 2 c.p + k.
    a = np.hstack([2.0 * p, np.ones((len(p), 1))])
    sol, *_ = np.linalg.lstsq(a, (p * p).sum(axis=1), rcond=None)
    c0 = sol[:3]
    r0 = np.sqrt(sol[3] + c0 @ c0)

    def unpack(v):
        l = np.array([[v[3], v[8], v[7]], [v[8], v[4], v[6]], [v[7], v[6], v[5]]])
        return v[:3], l

    def residual(v):
        c, l = unpack(v)
        return np.linalg.norm((p - c) @ l, axis=1) - 1.0

    v0 = np.concatenate([c0, np.full(3, 1.0 / r0), np.zeros(3)])
    res = least_squares(residual, v0, method="lm", xtol=1e-15, ftol=1e-15, gtol=1e-15)
    c, l = unpack(res.x)
    radius = np.linalg.det(l) ** (-1.0 / 3.0)
    return c, l * radius, radius


def main():
    d = sys.argv[1]
    rate = np.loadtxt(f"{d}/rate.txt")
    fs, y = rate[0], rate[1:]
    for m in np.loadtxt(f"{d}/taus.txt", dtype=np.int64, ndmin=1):
        print(f"adev {m} {overlapping_adev(y, int(m)) :.17g}")
    c, w, r = fit_ellipsoid(np.loadtxt(f"{d}/mag.txt"))
    print("hard " + " ".join(f"{v:.17g}" for v in c))
    print("soft " + " ".join(f"{v:.17g}" for v in w.ravel()))
    print(f"radius {r:.17g}")
    _ = fs


if __name__ == "__main__":
    main()
