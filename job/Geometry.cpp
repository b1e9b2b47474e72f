/*
 * Converts between steps and millimetres and provides plane geometry over integer figure points:
 * distances, directions, signed turns, lines through segments, offsets from them and crossing
 * tests, plus three-dimensional corner cosines over axis records. Each segment test first orders
 * the segment by x and derives its slope and intercept; SegmentWithLine keeps that pair, so
 * SegmentsCross can test one segment against many without working it out again. Vertical and
 * single-point segments are flagged on the line instead of getting a finite slope, and the tests
 * check those flags first.
 */
#include "job/Geometry.h"

#include "app/MathUtil.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

// One step is 1000/40000 = 1/40 mm; 80 steps give 2.0 mm.
double StepsToMm(int32_t steps) { return steps * 1000.0 / 40000.0; }

double StepsToMm(double steps) { return steps * 1000.0 / 40000.0; }

int32_t MmToSteps(double mm)
{
    int32_t steps = 0;
    // When RoundToInt32 reports failure, the result is clamped by the sign of mm; -2147483647 - 1
    // writes INT32_MIN without an out-of-range literal.
    if (!RoundToInt32(mm * 40000.0 / 1000.0, steps))
        steps = mm < 0 ? -2147483647 - 1 : 2147483647;
    return steps;
}


double Distance(const TFigPoint& p, const TFigPoint& q) { return std::sqrt(static_cast<double>(DistanceSqr(p, q))); }

double DirectionAngle(const TFigPoint& p, const TFigPoint& q)
{
    const double dx = static_cast<double>(q.x) - p.x;
    const double dy = static_cast<double>(q.y) - p.y;
    if (dx == 0.0 && dy == 0.0)
        return 0.0;
    if (dx == 0.0)
        return dy > 0 ? std::numbers::pi / 2 : 3 * std::numbers::pi / 2;
    if (dy == 0.0)
        return dx > 0 ? 0.0 : std::numbers::pi;
    // atan covers only (-pi/2, pi/2): the left half gets pi added and the lower right quarter 2
    // pi, giving [0, 2 pi); dx = -1, dy = -1 gives pi/4 + pi = 5 pi/4.
    double a = std::atan(dy / dx);
    if (dx < 0)
        a += std::numbers::pi;
    else if (dy < 0)
        a += 2 * std::numbers::pi;
    return a;
}

double TurnAngle(const TFigPoint& a, const TFigPoint& b, const TFigPoint& c)
{
    // The raw difference lies in (-2 pi, 2 pi) and is wrapped once; directions of 350 and 10
    // degrees give 340, wrapped to -20.
    double t = DirectionAngle(a, b) - DirectionAngle(b, c);
    if (t > std::numbers::pi)
        t -= 2 * std::numbers::pi;
    else if (t < -std::numbers::pi)
        t += 2 * std::numbers::pi;
    return t;
}

TLineEq LineThroughSegment(const TSegment& s)
{
    TLineEq e;
    if (s.x1 == s.x2 && s.y1 == s.y2) {
        e.Degenerate = 1;
        return e;
    }
    if (s.x1 == s.x2) {
        e.Vertical = 1;
        // A vertical line keeps its x in Intercept; the slope only carries the direction of the
        // segment.
        e.Slope = s.y1 < s.y2 ? 2147483647.0 : -2147483647.0;
        e.Intercept = s.x1;
        return e;
    }
    e.Slope = (static_cast<double>(s.y2) - s.y1) / (static_cast<double>(s.x2) - s.x1);
    e.Intercept = s.y1 - s.x1 * e.Slope;
    return e;
}

TSegment OrderByX(const TSegment& s)
{
    if (s.x1 > s.x2)
        return {s.x2, s.y2, s.x1, s.y1};
    return s;
}

bool OffsetFromSegment(const TSegment& segment, const TFigPoint& p, double& offset)
{
    const TSegment s = OrderByX(segment);
    const TLineEq e = LineThroughSegment(s);
    // The x range is half-open, so a point exactly at x2 gets no offset.
    if (e.Vertical || e.Degenerate || !(s.x1 <= p.x && p.x < s.x2))
        return false;
    // Positive when the line passes above p.
    offset = e.Slope * p.x + e.Intercept - p.y;
    return true;
}

TSegmentLine SegmentWithLine(const TSegment& segment)
{
    const TSegment s = OrderByX(segment);
    return {s, LineThroughSegment(s)};
}

bool SegmentsIntersect(const TSegment& a, const TSegment& b) { return SegmentsCross(SegmentWithLine(a), SegmentWithLine(b)); }

bool SegmentsCross(const TSegmentLine& a, const TSegmentLine& b)
{
    const TSegment& s = a.s;
    const TSegment& t = b.s;
    const TLineEq& ls = a.line;
    const TLineEq& lt = b.line;
    if (ls.Degenerate || lt.Degenerate)
        return false;
    auto between = [](double v, double lo, double hi) { return lo < v && v < hi; };
    // Two vertical segments on the same x cross only if the middle of their overlap lies strictly
    // inside both; y 0..10 and 10..20 give lo = hi = 10, which is on an end, so false.
    if (ls.Vertical && lt.Vertical) {
        if (s.x1 != t.x1)
            return false;
        const double lo = std::max(std::min(s.y1, s.y2), std::min(t.y1, t.y2));
        const double hi = std::min(std::max(s.y1, s.y2), std::max(t.y1, t.y2));
        if (lo > hi)
            return false;
        const double mid = (lo + hi) / 2.0;
        return between(mid, std::min(s.y1, s.y2), std::max(s.y1, s.y2)) &&
               between(mid, std::min(t.y1, t.y2), std::max(t.y1, t.y2));
    }
    double x = 0.0;
    if (ls.Vertical || lt.Vertical) {
        const TSegment& v = ls.Vertical ? s : t;
        const TSegment& o = ls.Vertical ? t : s;
        // The other segment is ordered by x, so its ends bound the vertical's x strictly.
        if (!between(v.x1, o.x1, o.x2))
            return false;
        x = v.x1;
    } else if (ls.Slope == lt.Slope) {
        if (ls.Intercept != lt.Intercept)
            return false;
        const double lo = std::max(s.x1, t.x1), hi = std::min(s.x2, t.x2);
        x = (lo + hi) / 2.0;
    } else {
        x = (lt.Intercept - ls.Intercept) / (ls.Slope - lt.Slope);
    }
    if (!(s.x1 <= x && x <= s.x2 && t.x1 <= x && x <= t.x2))
        return false;
    // A crossing at an end of both segments is a touch end to end, not a crossing.
    const bool endOfS = x == s.x1 || x == s.x2;
    const bool endOfT = x == t.x1 || x == t.x2;
    if (endOfS && endOfT)
        return false;
    // A vertical segment is crossed only strictly between its ends.
    if (ls.Vertical || lt.Vertical) {
        const TSegment& v = ls.Vertical ? s : t;
        const TLineEq& other = ls.Vertical ? lt : ls;
        const double y = other.Slope * x + other.Intercept;
        if (!between(y, std::min(v.y1, v.y2), std::max(v.y1, v.y2)))
            return false;
    }
    return true;
}

double Length3D(double x, double y, double z) { return std::sqrt(x * x + y * y + z * z); }

double CornerCosine3D(const std::array<double, 3>& a, const std::array<double, 3>& b, const std::array<double, 3>& c)
{
    const double g = Length3D(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
    const double h = Length3D(b[0] - c[0], b[1] - c[1], b[2] - c[2]);
    const double k = Length3D(a[0] - c[0], a[1] - c[1], a[2] - c[2]);
    if (g == 0.0 || h == 0.0)
        return 1.0;
    // The law of cosines gives the cosine of the angle at b; it is negated so a straight run gives
    // 1: (0,0,0), (1,0,0), (2,0,0) give g = h = 1, k = 2, -(1 + 1 - 4) / 2 = 1.
    return -(g * g + h * h - k * k) / (2 * g * h);
}

double CornerCosine(const std::array<int32_t, 10>& a, const std::array<int32_t, 10>& b, const std::array<int32_t, 10>& c)
{
    auto pick = [](const std::array<int32_t, 10>& r, int i, int j, int k) {
        return std::array<double, 3>{static_cast<double>(r[static_cast<size_t>(i)]), static_cast<double>(r[static_cast<size_t>(j)]),
                                     static_cast<double>(r[static_cast<size_t>(k)])};
    };
    // Slots 0, 1, 3 and 4, 5, 7 are the front and back carriages; the smaller cosine is the
    // sharper of the two corners.
    return std::min(CornerCosine3D(pick(a, 0, 1, 3), pick(b, 0, 1, 3), pick(c, 0, 1, 3)),
                    CornerCosine3D(pick(a, 4, 5, 7), pick(b, 4, 5, 7), pick(c, 4, 5, 7)));
}
