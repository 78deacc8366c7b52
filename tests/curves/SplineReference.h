#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

namespace karvex::test {

// Knots as the splines under test take them, and in double precision for the references.
struct Knots {
    std::vector<float> xs;
    std::vector<float> ys;
};

inline std::vector<double> widened(const std::vector<float>& values) {
    return std::vector<double>(values.begin(), values.end());
}

// The segment of x: the last knot at or below x, kept within the segments (the first one
// below the knots, the last one above them).
inline size_t segmentOf(const std::vector<double>& xs, double x) {
    size_t i = xs.size() - 2;
    while (i > 0 && xs[i] > x) {
        --i;
    }
    return i;
}

// Natural cubic spline written from its second derivatives at the knots: M[0] = M[n-1] = 0 and
// h[i-1]·M[i-1] + 2·(h[i-1] + h[i])·M[i] + h[i]·M[i+1] = 6·(secant[i] - secant[i-1]),
// a tridiagonal system solved by elimination.
class NaturalSplineReference {
public:
    explicit NaturalSplineReference(Knots const& knots)
        : x(widened(knots.xs)), y(widened(knots.ys)), second(x.size(), 0.0) {
        const size_t n = x.size();
        if (n < 3) {
            return;
        }
        const size_t rows = n - 2; // row r solves for second[r + 1]
        std::vector<double> lower(rows), diagonal(rows), upper(rows), rhs(rows);
        for (size_t r = 0; r < rows; ++r) {
            const size_t i = r + 1;
            const double before = x[i] - x[i - 1];
            const double after = x[i + 1] - x[i];
            lower[r] = before;
            diagonal[r] = 2.0 * (before + after);
            upper[r] = after;
            rhs[r] = 6.0 * ((y[i + 1] - y[i]) / after - (y[i] - y[i - 1]) / before);
        }
        for (size_t r = 1; r < rows; ++r) {
            const double w = lower[r] / diagonal[r - 1];
            diagonal[r] -= w * upper[r - 1];
            rhs[r] -= w * rhs[r - 1];
        }
        second[rows] = rhs[rows - 1] / diagonal[rows - 1];
        for (size_t r = rows - 1; r-- > 0;) {
            second[r + 1] = (rhs[r] - upper[r] * second[r + 2]) / diagonal[r];
        }
    }

    double at(double v) const {
        const size_t i = segmentOf(x, v);
        const double h = x[i + 1] - x[i];
        const double left = x[i + 1] - v;
        const double right = v - x[i];
        return second[i] * left * left * left / (6.0 * h) +
               second[i + 1] * right * right * right / (6.0 * h) +
               (y[i] / h - second[i] * h / 6.0) * left +
               (y[i + 1] / h - second[i + 1] * h / 6.0) * right;
    }

private:
    std::vector<double> x;
    std::vector<double> y;
    std::vector<double> second;
};

// Monotone cubic Hermite spline with Fritsch–Carlson tangents: secant means inside, end
// secants at the ends, zero at both ends of a flat segment, and a segment whose tangent
// ratios (alpha, beta) lie outside the circle of radius 3 pulled back onto it (ratios taken
// before any segment is pulled back). Each segment is evaluated as the Bezier curve with
// control values y0, y0 + h·m0 / 3, y1 - h·m1 / 3, y1.
class MonotoneSplineReference {
public:
    explicit MonotoneSplineReference(Knots const& knots)
        : x(widened(knots.xs)), y(widened(knots.ys)), m(x.size()) {
        const size_t segments = x.size() - 1;
        std::vector<double> secant(segments);
        for (size_t k = 0; k < segments; ++k) {
            secant[k] = (y[k + 1] - y[k]) / (x[k + 1] - x[k]);
        }
        m[0] = secant[0];
        m[segments] = secant[segments - 1];
        for (size_t k = 1; k < segments; ++k) {
            m[k] = (secant[k - 1] + secant[k]) / 2.0;
        }
        for (size_t k = 0; k < segments; ++k) {
            if (secant[k] == 0.0) {
                m[k] = m[k + 1] = 0.0;
            }
        }
        std::vector<double> alpha(segments, 0.0), beta(segments, 0.0);
        for (size_t k = 0; k < segments; ++k) {
            if (secant[k] != 0.0) {
                alpha[k] = m[k] / secant[k];
                beta[k] = m[k + 1] / secant[k];
            }
        }
        for (size_t k = 0; k < segments; ++k) {
            const double radius = std::hypot(alpha[k], beta[k]);
            if (radius > 3.0) {
                m[k] = 3.0 / radius * alpha[k] * secant[k];
                m[k + 1] = 3.0 / radius * beta[k] * secant[k];
            }
        }
    }

    double at(double v) const {
        const size_t k = segmentOf(x, v);
        const double h = x[k + 1] - x[k];
        const double t = (v - x[k]) / h;
        double p[4] = {y[k], y[k] + h * m[k] / 3.0, y[k + 1] - h * m[k + 1] / 3.0, y[k + 1]};
        for (int level = 3; level > 0; --level) {
            for (int j = 0; j < level; ++j) {
                p[j] = p[j] + t * (p[j + 1] - p[j]);
            }
        }
        return p[0];
    }

private:
    std::vector<double> x;
    std::vector<double> y;
    std::vector<double> m;
};

} // namespace karvex::test
