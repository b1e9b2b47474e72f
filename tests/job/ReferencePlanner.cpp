// The plain cutting planner read once more, step by step, with every search a
// plain scan over every pair. Nothing here comes from the program's planner.
//
// Where the program took a decision of its own about what the description
// leaves open or gets wrong, this reading takes the same one, so that the two
// can be compared:
// - figures that no search reaches stop the planning (PathPlanned stays 0);
// - the crossing repair gives up after every combination was tried and keeps
//   the first pair;
// - containment counts every edge over its half-open range [left, right);
// - the start figure leaves its container, so it is no partner inside it;
// - there is no limit of 10,000 figures;
// - lengths, weights and sizes saturate instead of wrapping;
// - a search has found something when it kept a pair of vertices;
// - a job whose figures all touch is planned too (PathPlanned 1);
// - a list of nearest figures that is not full ends in -1;
// - the start is entered already only when a connected figure says so (one
//   still waiting holds ConnParent 0, which would name figure 0).
#include "tests/job/ReferencePlanner.h"

#include "job/Geometry.h"
#include "job/Job.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ref_plan {
namespace {
constexpr double kSmooth = 0.6283185307179586;  // below this turn a closed contour has no corner
constexpr int64_t kFar = INT64_MAX;
constexpr int64_t kPenalty = 500000000;

// Saturating product for the non-negative distances and kinds it is given. For example, a = 3e9
// and b = 4e9 exceed INT64_MAX / a (about 3.07e9), so the result is INT64_MAX rather than a
// wrapped value.
int64_t Times(int64_t a, int64_t b)
{
    if (a != 0 && b > INT64_MAX / a)
        return INT64_MAX;
    return a * b;
}

// One end of a pair weighs its kind in tenths.
int64_t Weigh(int64_t d2, int32_t kind) { return Times(d2, kind) / 10; }

// Only an end that may be entered is scaled by its kind, in tenths. With d2 = 100 and two allowed
// ends of kinds 5 and 8, the result is 100*5/10 = 50, then 50*8/10 = 40. An end that may not be
// entered keeps the full distance, so allowed ends (kinds 5 to 10) never weigh more than forbidden
// ones.
int64_t Weighted(int64_t d2, const TFigVertexInfo& x, const TFigVertexInfo& y)
{
    if (x.EntryAllowed)
        d2 = Weigh(d2, x.Kind);
    if (y.EntryAllowed)
        d2 = Weigh(d2, y.Kind);
    return d2;
}

// Step for the sparse vertex scans. n = 375 gives 374/250 = 1.496, so step 1. n = 626 gives 2.5,
// so step 2. n = 876 gives 3.5, so step 4. An empty or tiny figure still gets step 1, so the scan
// loops always advance.
int32_t Stride(size_t n)
{
    const double s = std::nearbyint((static_cast<double>(n) - 1) / 250.0);  // halves to even
    return s < 1 ? 1 : static_cast<int32_t>(s);
}

// Clamps a wide intermediate back into int32 so the shifted frame, box sizes and entry distances
// saturate at the int32 limits.
int32_t Fit(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Nudges both coordinates diagonally: odd depths move towards smaller values, even depths towards
// larger. ConnectChildren nudges X by 2 and Y by 1, so one shared point at two even depths ends up
// one unit apart in x and y, a squared distance of 2.
TFigPoint Moved(const TFigPoint& p, int32_t depth, int32_t by)
{
    const int32_t d = depth % 2 != 0 ? -by : by;
    return {Fit(static_cast<int64_t>(p.x) + d), Fit(static_cast<int64_t>(p.y) + d)};
}

// Steps one vertex back. From 0 it wraps to n-2, not n-1, so with n = 5 the order is 0, 3, 2, 1,
// 0. With fewer than two points it stays at 0.
int32_t Prev(int32_t v, int32_t n) { return v == 0 ? std::max(0, n - 2) : v - 1; }

// Best pair so far: its weight, figure x to be entered, figure y it is entered from, and their
// vertices vx and vy. It starts at kFar with x = -1, so a pair that saturated to INT64_MAX is
// never kept.
struct Choice {
    int64_t w = kFar;
    int32_t x = -1, y = -1, vx = -1, vy = -1;
    bool Found() const { return x >= 0; }
    // The scan keeps the first strictly smaller distance.
    void Offer(int64_t d, int32_t fx, int32_t fy, int32_t px, int32_t py)
    {
        // Strict comparison: on equal weights the pair met first in scan order stays.
        if (d < w)
            *this = {d, fx, fy, px, py};
    }
};

class Reading {
public:
    // Works on copies, so the job is left unchanged. Every figure starts unconnected, inactive,
    // with no links, and with a nearest list of all -1. The job-level measures are copied so that
    // a plan in which nothing is added still reports them.
    Reading(const TJob& job, int mode, bool addFrame) : m_mode(mode), m_addFrame(addFrame)
    {
        for (const auto& f : job.FigureList) {
            tfigura c = *f;
            c.NotConnected = 1;
            c.ConnParent = c.ConnParentVertex = c.EntryVertex = 0;
            c.Active = 0;
            c.Nearest.fill(-1);
            m_p.figures.push_back(std::move(c));
        }
        m_p.JobMinX = job.JobMinX;
        m_p.JobMinY = job.JobMinY;
        m_p.JobMaxX = job.JobMaxX;
        m_p.JobMaxY = job.JobMaxY;
        m_p.JobWidth = job.JobWidth;
        m_p.JobHeight = job.JobHeight;
        m_p.EntryToLeft = job.EntryToLeft;
        m_p.EntryToRight = job.EntryToRight;
        m_p.EntryToTop = job.EntryToTop;
        m_p.EntryToBottom = job.EntryToBottom;
        m_p.TotalLength = job.TotalLength;
        m_p.StartFigure = job.StartFigure;
        m_p.FrameAdded = job.FrameAdded;
        m_p.StartOutline = job.StartOutline;
        m_p.SingleOpenFigure = job.SingleOpenFigure;
    }

    Plan Run();

private:
    // Returns a reference into the figure vector, which AddStart and Join grow. Such a reference
    // must not be kept across an added figure.
    tfigura& F(int32_t i) { return m_p.figures[static_cast<size_t>(i)]; }
    int32_t N() const { return static_cast<int32_t>(m_p.figures.size()); }
    static int32_t Size(const tfigura& f) { return static_cast<int32_t>(f.Points.size()); }
    bool Connected(int32_t i) { return F(i).NotConnected == 0; }
    bool AllConnected()
    {
        for (int32_t i = 0; i < N(); ++i)
            if (!Connected(i))
                return false;
        return true;
    }
    // Lowest-left corner of the job box. After AddFrame it is the frame's corner, 400 units
    // further out.
    TFigPoint Corner() const { return {m_p.JobMinX, m_p.JobMinY}; }

    void Angles(tfigura& f);
    bool Inside(int32_t a, int32_t b);
    void Deepen(int32_t k);
    void Containment();
    bool NearOther(int32_t v, int32_t f);
    bool LeadIn(int32_t f);
    void AddStart(tfigura f, int32_t last, TFigVertexInfo record);
    void AddFrame();
    void AddStub();
    void Measure();
    void AddDepth();
    int32_t CornerVertex(int32_t f);
    bool Touch(int32_t a, int32_t b, int32_t& va, int32_t& vb);
    void Link(int32_t parent, int32_t vp, int32_t child, int32_t vc);
    void LinkTouching();
    void MarkEntries();
    void BuildLists();
    bool Listed(int32_t x, int32_t y) { return std::ranges::find(F(y).Nearest, x) != F(y).Nearest.end(); }
    int32_t Crossing(int32_t a, int32_t va, int32_t b, int32_t vb);
    bool Join(const Choice& c, int32_t container, bool fromStart);
    bool ConnectStart();
    bool ConnectChildren(int32_t c);
    bool ConnectChildrenNearest(int32_t c);
    bool PartnerOfAny(int32_t x, int32_t y);
    bool ConnectNearest();
    bool ConnectAny();
    int32_t OpenStartEntry();

    int m_mode;
    bool m_addFrame;
    bool m_lists = false;
    Plan m_p;
};

// One vertex record per point, holding the turn angle with kind and entry flag cleared. For a
// closed figure the first vertex takes p[n-2] as its predecessor and the last vertex takes p[1] as
// its successor, so the last point is read as a repeat of the first. Open ends get pi/2. Fewer
// than three points always yield exactly two records.
void Reading::Angles(tfigura& f)
{
    const std::vector<TFigPoint>& p = f.Points;
    const size_t n = p.size();
    f.VertexInfo.clear();
    if (n < 3) {
        f.VertexInfo.assign(2, {std::numbers::pi / 2, 0, 0});
        return;
    }
    f.VertexInfo.push_back({f.Closed ? TurnAngle(p[n - 2], p[0], p[1]) : std::numbers::pi / 2, 0, 0});
    for (size_t k = 1; k + 1 < n; ++k)
        f.VertexInfo.push_back({TurnAngle(p[k - 1], p[k], p[k + 1]), 0, 0});
    f.VertexInfo.push_back({f.Closed ? TurnAngle(p[n - 2], p[n - 1], p[1]) : std::numbers::pi / 2, 0, 0});
}

// Figure a inside figure b: boxes strictly inside, then the parity of the
// edges above and below a vertex of a, the next vertex deciding while the two
// counts disagree.
bool Reading::Inside(int32_t ai, int32_t bi)
{
    const tfigura& a = F(ai);
    const tfigura& b = F(bi);
    // A figure never contains itself or a figure with an identical point list.
    if (ai == bi || a.Points == b.Points)
        return false;
    if (b.IsOpen)
        return false;
    // Boxes that merely touch fail this test. A container's box is therefore strictly larger,
    // which keeps container chains from looping in Deepen.
    if (!(b.MinX < a.MinX && a.MaxX < b.MaxX && b.MinY < a.MinY && a.MaxY < b.MaxY))
        return false;
    // For each vertex of a, the edges of b (including the closing edge from the last point to the
    // first) that OffsetFromSegment accepts are split by the sign of the offset. Inside a square,
    // one edge above and one below give parities 1 and 1, which agree, and the odd count below
    // means inside. If no vertex's parities agree, the last vertex's count below decides.
    const int32_t n = Size(b);
    int below = 0;
    for (const TFigPoint& p : a.Points) {
        int above = 0;
        below = 0;
        for (int32_t k = 0; k < n; ++k) {
            const TFigPoint& u = b.Points[static_cast<size_t>(k)];
            const TFigPoint& v = b.Points[static_cast<size_t>(k + 1 < n ? k + 1 : 0)];
            double offset = 0;
            if (!OffsetFromSegment({u.x, u.y, v.x, v.y}, p, offset))
                continue;
            above += offset > 0;
            below += offset < 0;
        }
        if (above % 2 == below % 2)
            return below % 2 == 1;
    }
    return below % 2 == 1;
}

// Gives every figure held by k the depth of k plus one, recursively down the chain, and raises
// MaxDepth on the way.
void Reading::Deepen(int32_t k)
{
    for (int32_t m = 0; m < N(); ++m) {
        if (F(m).Container != k)
            continue;
        F(m).Depth = F(k).Depth + 1;
        m_p.MaxDepth = std::max(m_p.MaxDepth, F(m).Depth);
        Deepen(m);
    }
    m_p.MaxDepth = std::max(m_p.MaxDepth, F(k).Depth);
}

// Repeats full pair scans until a pass changes nothing. A figure takes container j only when it
// has none yet or j is deeper than its current one, so each figure ends in its deepest container.
// For A in B in C, the first pass puts A in B, then B in C, and Deepen lifts A to depth 2. The
// second pass changes nothing. ChildCount grows each time some figure takes j.
void Reading::Containment()
{
    for (tfigura& f : m_p.figures) {
        f.Depth = 0;
        f.Container = -1;
        f.ChildCount = 0;
    }
    for (bool changed = true; changed;) {
        changed = false;
        for (int32_t i = 0; i < N(); ++i)
            for (int32_t j = 0; j < N(); ++j) {
                if (!Inside(i, j))
                    continue;
                // Keeps the current container unless j is strictly deeper.
                if (F(i).Container != -1 && F(F(i).Container).Depth >= F(j).Depth)
                    continue;
                F(i).Container = j;
                F(i).Depth = F(j).Depth + 1;
                Deepen(i);
                // Only "any" and "21 or more" are ever asked of the count.
                F(j).ChildCount = std::min(F(j).ChildCount + 1, 21);
                changed = true;
            }
    }
}

// True when vertex v of figure fi lies within PointTolerance, as a straight-line distance, of any
// vertex of any other figure.
bool Reading::NearOther(int32_t v, int32_t fi)
{
    const TFigPoint p = F(fi).Points[static_cast<size_t>(v)];
    for (int32_t g = 0; g < N(); ++g)
        if (g != fi)
            for (const TFigPoint& q : F(g).Points)
                if (std::sqrt(static_cast<double>(DistanceSqr(p, q))) <= PointTolerance)
                    return true;
    return false;
}

// An open line from free space onto a figure; its free end becomes its entry.
bool Reading::LeadIn(int32_t fi)
{
    const int32_t n = Size(F(fi));
    auto anyNear = [&](int32_t from, int32_t to) {
        for (int32_t v = from; v <= to; ++v)
            if (NearOther(v, fi))
                return true;
        return false;
    };
    // A free first vertex with some later vertex on another figure: the line runs in from vertex
    // 0. For example, vertex 0 is free and vertex 3 sits on a contour.
    if (!NearOther(0, fi) && anyNear(1, n - 1)) {
        F(fi).EntryVertex = 0;
        return true;
    }
    // A touching last vertex rules the figure out, whatever its first vertex does.
    if (NearOther(n - 1, fi))
        return false;
    // Free last vertex and some earlier vertex touching: the line is entered at its last vertex.
    // If no vertex touches at all, it is no lead-in.
    if (anyNear(0, n - 2)) {
        F(fi).EntryVertex = n - 1;
        return true;
    }
    return false;
}

// What the frame and the stub have in common: no links, connected, first
// vertex the lowest and leftmost, one kind of vertex record.
void Reading::AddStart(tfigura f, int32_t last, TFigVertexInfo record)
{
    // -1 links mean no figure leads into the start. The IdxMax fields point at vertex `last`, the
    // opposite corner for the frame.
    f.Container = f.ConnParent = f.ConnParentVertex = f.EntryVertex = -1;
    f.NotConnected = 0;
    f.Depth = 0;
    f.IdxMinX = f.IdxMinY = 0;
    f.IdxMaxX = f.IdxMaxY = last;
    f.VertexInfo.assign(f.Points.size(), record);
    m_p.figures.push_back(std::move(f));
    m_p.StartFigure = N() - 1;
}

// Frame 400 units outside the job box, five points closing on its first one. The job box grows to
// the frame. Its vertex records are rewritten later by MarkEntries from the pi/2 angle.
void Reading::AddFrame()
{
    // Shifted in 64 bits and clamped, so a job near the int32 limits cannot wrap.
    const int32_t x0 = Fit(static_cast<int64_t>(m_p.JobMinX) - 400), y0 = Fit(static_cast<int64_t>(m_p.JobMinY) - 400);
    const int32_t x1 = Fit(static_cast<int64_t>(m_p.JobMaxX) + 400), y1 = Fit(static_cast<int64_t>(m_p.JobMaxY) + 400);
    tfigura f;
    f.Points = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
    f.Origin = 1;
    f.Closed = 1;
    f.MinX = x0;
    f.MinY = y0;
    f.MaxX = x1;
    f.MaxY = y1;
    m_p.JobMinX = x0;
    m_p.JobMinY = y0;
    m_p.JobMaxX = x1;
    m_p.JobMaxY = y1;
    f.CentreX = static_cast<int32_t>((static_cast<int64_t>(x0) + x1) / 2);
    f.CentreY = static_cast<int32_t>((static_cast<int64_t>(y0) + y1) / 2);
    f.Perimeter = Fit(2 * ((static_cast<int64_t>(x1) - x0) + (static_cast<int64_t>(y1) - y0)));
    AddStart(std::move(f), 2, {std::numbers::pi / 2, 6, 0});
    m_p.FrameAdded = 1;
}

// Two equal points at the job corner. With Origin 3, Touch moves its ends onto any vertex they
// touch. Its entry-allowed record is used by ConnectStart before MarkEntries runs.
void Reading::AddStub()
{
    tfigura f;
    f.Points = {Corner(), Corner()};
    f.Origin = 3;
    f.Closed = 0;
    f.MinX = f.MaxX = m_p.JobMinX;
    f.MinY = f.MaxY = m_p.JobMinY;
    f.Perimeter = 60;
    AddStart(std::move(f), 1, {std::numbers::pi / 2, 6, 1});
    m_p.FrameAdded = 0;
}

// Recomputes width and height from the current job box, which AddFrame may have widened.
void Reading::Measure()
{
    m_p.JobWidth = Fit(static_cast<int64_t>(m_p.JobMaxX) - m_p.JobMinX);
    m_p.JobHeight = Fit(static_cast<int64_t>(m_p.JobMaxY) - m_p.JobMinY);
}

// Every figure, including a frame or stub just added, goes one level deeper, so outermost figures
// reach depth 1. This affects the kinds in MarkEntries (5 from depth 2) and ConnectStart's depth
// limit.
void Reading::AddDepth()
{
    for (tfigura& f : m_p.figures)
        ++f.Depth;
}

// Vertex nearest the job corner by rounded distance, the first one on ties. If every vertex is 2e9
// or more away, vertex 0 is returned.
int32_t Reading::CornerVertex(int32_t fi)
{
    int64_t best = 2000000000;
    int32_t at = 0;
    const tfigura& f = F(fi);
    for (int32_t k = 0; k < Size(f); ++k) {
        const auto d = static_cast<int64_t>(std::nearbyint(Distance(f.Points[static_cast<size_t>(k)], Corner())));
        if (d < best) {
            best = d;
            at = k;
        }
    }
    return at;
}

// The first pair of vertices within the tolerance in both coordinates,
// scanning both figures from their last vertex; a planner-made end is moved
// onto the vertex it touches.
bool Reading::Touch(int32_t ai, int32_t bi, int32_t& va, int32_t& vb)
{
    if (ai == bi)
        return false;
    tfigura& a = F(ai);
    tfigura& b = F(bi);
    // The tolerance is compared per coordinate here, not as a straight-line distance as in
    // NearOther.
    const auto tol = PointTolerance;
    // No vertex of a lies near a vertex of b when their boxes of points are
    // farther apart than the tolerance (boxes taken from the points: a moved
    // end does not update a figure's bounds).
    auto box = [](const tfigura& f) {
        std::array<int64_t, 4> r{INT64_MAX, INT64_MAX, INT64_MIN, INT64_MIN};
        for (const TFigPoint& p : f.Points)
            r = {std::min<int64_t>(r[0], p.x), std::min<int64_t>(r[1], p.y), std::max<int64_t>(r[2], p.x),
                 std::max<int64_t>(r[3], p.y)};
        return r;
    };
    const auto ba = box(a), bb = box(b);
    if (ba[0] - bb[2] > tol || bb[0] - ba[2] > tol || ba[1] - bb[3] > tol || bb[1] - ba[3] > tol)
        return false;
    // Scanning from the last vertices means the highest-numbered touching pair wins.
    for (int32_t i = Size(a) - 1; i >= 0; --i)
        for (int32_t j = Size(b) - 1; j >= 0; --j) {
            TFigPoint& p = a.Points[static_cast<size_t>(i)];
            TFigPoint& q = b.Points[static_cast<size_t>(j)];
            if (std::llabs(static_cast<int64_t>(p.x) - q.x) > tol || std::llabs(static_cast<int64_t>(p.y) - q.y) > tol)
                continue;
            va = i;
            vb = j;
            // A stub or connector end snaps onto the real vertex it touches. If both are Origin 3,
            // the second assignment repeats the first.
            if (a.Origin == 3)
                p = q;
            if (b.Origin == 3)
                q = p;
            return true;
        }
    return false;
}

// The child is entered at vertex vc from vertex vp of its parent and counts as connected from then
// on.
void Reading::Link(int32_t parent, int32_t vp, int32_t child, int32_t vc)
{
    tfigura& c = F(child);
    c.ConnParent = parent;
    c.ConnParentVertex = vp;
    c.EntryVertex = vc;
    c.NotConnected = 0;
}

// Follows chains of touching figures. From each connected, active figure it links the first
// unconnected figure it touches, then continues from that figure. A figure with nothing left to
// link is deactivated for the rest of this call. Passes repeat while any link was made.
void Reading::LinkTouching()
{
    for (tfigura& f : m_p.figures)
        f.Active = 1;
    for (bool linked = true; linked;) {
        linked = false;
        int32_t i = 0;
        while (i < N()) {
            if (!Connected(i) || !F(i).Active) {
                ++i;
                continue;
            }
            int32_t j = 0, vi = 0, vj = 0;
            // Skips connected figures and those that do not touch figure i.
            while (j < N() && (Connected(j) || !Touch(i, j, vi, vj)))
                ++j;
            if (j == N()) {
                F(i).Active = 0;
                ++i;
                continue;
            }
            Link(i, vi, j, vj);
            linked = true;
            // When the new link lands on figure 0 or 1, this pass ends and the outer loop starts
            // again from figure 0.
            if (j < 2)
                break;
            i = j;
        }
    }
}

// Three passes, each able to override the last. On closed figures, smooth vertices are shut to
// entry with kind 10, and the others open with kind 5 from depth 2, else 6. Open figures are open
// everywhere with kind 5. Figures over 20 points reopen every (n/12+1)-th vertex with kind 10.
void Reading::MarkEntries()
{
    for (tfigura& f : m_p.figures) {
        for (TFigVertexInfo& v : f.VertexInfo) {
            const bool smooth = std::fabs(v.Angle) < kSmooth && f.Closed;
            v.EntryAllowed = smooth ? 0 : 1;
            v.Kind = smooth ? 10 : f.Depth >= 2 ? 5 : 6;
        }
        // A smooth extreme vertex still opens: kind 8 for the y extremes, 9 for the x extremes.
        // Because only shut vertices change, a vertex that is both the lowest and the leftmost
        // keeps kind 8.
        const std::pair<int32_t, int32_t> extremes[] = {{f.IdxMinY, 8}, {f.IdxMaxY, 8}, {f.IdxMinX, 9}, {f.IdxMaxX, 9}};
        for (const auto& [at, kind] : extremes)
            if (at >= 0 && at < static_cast<int32_t>(f.VertexInfo.size()) && !f.VertexInfo[static_cast<size_t>(at)].EntryAllowed)
                f.VertexInfo[static_cast<size_t>(at)] = {f.VertexInfo[static_cast<size_t>(at)].Angle, kind, 1};
    }
    for (tfigura& f : m_p.figures)
        if (!f.Closed)
            for (TFigVertexInfo& v : f.VertexInfo) {
                v.EntryAllowed = 1;
                v.Kind = 5;
            }
    for (tfigura& f : m_p.figures) {
        const int32_t n = Size(f);
        if (n <= 20)
            continue;
        // For example, n = 25 gives step 3, so vertices 0, 3, ..., 24.
        for (int32_t k = 0; k <= n - 1; k += n / 12 + 1)
            if (!f.VertexInfo[static_cast<size_t>(k)].EntryAllowed) {
                f.VertexInfo[static_cast<size_t>(k)].EntryAllowed = 1;
                f.VertexInfo[static_cast<size_t>(k)].Kind = 10;
            }
    }
}

// For each figure r, every figure is keyed by its rounded centre distance from r. kPenalty is
// added once for a shallower figure and again for a figure held directly by r, pushing them behind
// ordinary neighbours. r itself has key 0. The 22 lowest keys are kept, and a shorter list ends in
// -1.
void Reading::BuildLists()
{
    for (int32_t r = 0; r < N(); ++r) {
        std::vector<std::pair<int64_t, int32_t>> keys;
        for (int32_t s = 0; s < N(); ++s) {
            const double dx = static_cast<double>(F(r).CentreX) - F(s).CentreX;
            const double dy = static_cast<double>(F(r).CentreY) - F(s).CentreY;
            int64_t key = static_cast<int64_t>(std::nearbyint(std::sqrt(dx * dx + dy * dy)));
            if (F(s).Depth < F(r).Depth)
                key += kPenalty;
            if (F(s).Container == r)
                key += kPenalty;
            keys.push_back({key, s});
        }
        // Stable: equal keys keep list order, as the bubble sort leaves them.
        std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        F(r).Nearest.fill(-1);
        for (size_t k = 0; k < keys.size() && k < 22; ++k)
            F(r).Nearest[k] = keys[k].second;
    }
}

// Which of the two figures the straight connector would cut: a first, then b.
int32_t Reading::Crossing(int32_t ai, int32_t va, int32_t bi, int32_t vb)
{
    const TFigPoint p = F(ai).Points[static_cast<size_t>(va)];
    const TFigPoint q = F(bi).Points[static_cast<size_t>(vb)];
    const TSegment line{p.x, p.y, q.x, q.y};
    // Edges k = at-1 and k = at meet at the chosen vertex and are skipped. A closed figure's
    // closing edge is tested after the loop.
    auto cuts = [&](const tfigura& f, int32_t at) {
        const int32_t n = Size(f);
        for (int32_t k = 0; k + 1 < n; ++k) {
            if (k == at - 1 || k == at)
                continue;
            const TFigPoint& u = f.Points[static_cast<size_t>(k)];
            const TFigPoint& v = f.Points[static_cast<size_t>(k + 1)];
            if (SegmentsIntersect(line, {u.x, u.y, v.x, v.y}))
                return true;
        }
        if (!f.Closed || n == 0)
            return false;
        const TFigPoint& u = f.Points[static_cast<size_t>(n - 1)];
        const TFigPoint& v = f.Points[0];
        return SegmentsIntersect(line, {u.x, u.y, v.x, v.y});
    };
    if (cuts(F(ai), va))
        return ai;
    if (cuts(F(bi), vb))
        return bi;
    return -1;
}

// Moves the chosen pair off the figures it would cut, then adds the connector
// from Y to X.
bool Reading::Join(const Choice& c, int32_t container, bool fromStart)
{
    if (!c.Found())
        return false;
    const int32_t x = c.x, y = c.y;
    const int32_t nx = Size(F(x)), ny = Size(F(y));
    int32_t vx = c.vx, vy = c.vy;
    // From the start only X's vertex moves, at most nx times. Otherwise up to nx*ny combinations
    // are tried, in 64 bits so the product cannot wrap.
    const int64_t limit = fromStart ? nx : static_cast<int64_t>(nx) * ny;
    int64_t moves = 0;
    for (int32_t hit = Crossing(x, vx, y, vy); hit >= 0; hit = Crossing(x, vx, y, vy)) {
        if (++moves > limit) {
            vx = c.vx;
            vy = c.vy;
            break;
        }
        // The cut figure's vertex steps back, and when it wraps round to its chosen vertex the
        // other figure's vertex steps too, so every combination is reached. From the start only
        // X's vertex moves.
        if (fromStart) {
            vx = Prev(vx, nx);
        } else if (hit == y) {
            vy = Prev(vy, ny);
            if (vy == c.vy)
                vx = Prev(vx, nx);
        } else {
            vx = Prev(vx, nx);
            if (vx == c.vx)
                vy = Prev(vy, ny);
        }
    }
    // The connector runs from Y's vertex (its point 0) to X's vertex (its point 1). IsFigure 0
    // keeps connectors out of every partner test, since all of them require IsFigure.
    const TFigPoint from = F(y).Points[static_cast<size_t>(vy)];
    const TFigPoint to = F(x).Points[static_cast<size_t>(vx)];
    tfigura k;
    k.Points = {from, to};
    k.Origin = 3;
    k.Closed = 0;
    k.IsFigure = 0;
    k.MinX = std::min(from.x, to.x);
    k.MaxX = std::max(from.x, to.x);
    k.MinY = std::min(from.y, to.y);
    k.MaxY = std::max(from.y, to.y);
    k.ConnParent = y;
    k.ConnParentVertex = vy;
    k.EntryVertex = 0;
    k.NotConnected = 0;
    k.ChildCount = 0;
    k.Perimeter = Fit(static_cast<int64_t>(std::nearbyint(Distance(from, to))));
    k.VertexInfo.assign(2, {std::numbers::pi / 2, 5, 1});
    k.Container = container;
    k.Depth = fromStart ? 0 : std::max(F(x).Depth, F(y).Depth);
    m_p.figures.push_back(std::move(k));
    // Taken after push_back, because the vector may have moved. X is entered at vx through the
    // connector's vertex 1.
    tfigura& entered = F(x);
    entered.EntryVertex = vx;
    entered.ConnParent = N() - 1;
    entered.ConnParentVertex = 1;
    entered.NotConnected = 0;
    return true;
}

// Joins the start figure's corner vertex to the nearest vertex of an unconnected figure below
// depth 2, where both ends are weighed by their records. Only X's vertex is moved off crossings.
bool Reading::ConnectStart()
{
    const int32_t s = m_p.StartFigure;
    const int32_t vs = CornerVertex(s);
    const TFigPoint ps = F(s).Points[static_cast<size_t>(vs)];
    const TFigVertexInfo is = F(s).VertexInfo[static_cast<size_t>(vs)];
    Choice best;
    for (int32_t x = 0; x < N(); ++x) {
        const tfigura& X = F(x);
        if (Connected(x) || X.Depth >= 2)
            continue;
        for (int32_t vx = 0; vx < Size(X); ++vx)
            best.Offer(Weighted(DistanceSqr(X.Points[static_cast<size_t>(vx)], ps), X.VertexInfo[static_cast<size_t>(vx)], is),
                       x, s, vx, vs);
    }
    return Join(best, 0, true);
}

// Joins one unconnected child of c, entered either from c itself or from a real, connected figure
// already inside c. Both vertex lists are stride-sampled and the points nudged by Moved.
bool Reading::ConnectChildren(int32_t c)
{
    Choice best;
    for (int32_t x = 0; x < N(); ++x) {
        const tfigura& X = F(x);
        if (Connected(x) || X.Container != c)
            continue;
        for (int32_t y = 0; y < N(); ++y) {
            const tfigura& Y = F(y);
            if (y != c && !(Y.IsFigure && Connected(y) && Y.Container == c))
                continue;
            for (int32_t vx = 0; vx < Size(X); vx += Stride(X.Points.size()))
                for (int32_t vy = 0; vy < Size(Y); vy += Stride(Y.Points.size())) {
                    const TFigPoint px = Moved(X.Points[static_cast<size_t>(vx)], X.Depth, 2);
                    const TFigPoint py = Moved(Y.Points[static_cast<size_t>(vy)], Y.Depth, 1);
                    best.Offer(Weighted(DistanceSqr(px, py), X.VertexInfo[static_cast<size_t>(vx)], Y.VertexInfo[static_cast<size_t>(vy)]),
                               x, y, vx, vy);
                }
        }
    }
    return Join(best, c, false);
}

// Restricted form used when c holds 21 or more children. A pair counts only if x is in y's nearest
// list or either figure is open, and only entry-allowed vertices take part. Y's vertex 0 is never
// chosen. Each end weighs one half, so d2 = 400 becomes 200, then 100.
bool Reading::ConnectChildrenNearest(int32_t c)
{
    Choice best;
    for (int32_t x = 0; x < N(); ++x) {
        const tfigura& X = F(x);
        if (Connected(x) || X.Container != c)
            continue;
        for (int32_t y = 0; y < N(); ++y) {
            const tfigura& Y = F(y);
            if (y != c && !(Y.IsFigure && Connected(y) && Y.Container == c))
                continue;
            if (!Listed(x, y) && !X.IsOpen && !Y.IsOpen)
                continue;
            for (int32_t vx = 0; vx < Size(X); ++vx) {
                if (!X.VertexInfo[static_cast<size_t>(vx)].EntryAllowed)
                    continue;
                for (int32_t vy = 1; vy < Size(Y); ++vy)
                    if (Y.VertexInfo[static_cast<size_t>(vy)].EntryAllowed) {
                        const int64_t d2 = DistanceSqr(X.Points[static_cast<size_t>(vx)], Y.Points[static_cast<size_t>(vy)]);
                        best.Offer(Weigh(Weigh(d2, 5), 5), x, y, vx, vy);  // both ends weigh one half
                    }
            }
        }
    }
    return Join(best, c, false);
}

// A connected figure that an unconnected one may be entered from in the outer
// rounds: not deeper, not a closed start, and at one depth from 2 on only
// within the same container.
bool Reading::PartnerOfAny(int32_t x, int32_t y)
{
    const tfigura& X = F(x);
    const tfigura& Y = F(y);
    if (!Y.IsFigure || !Connected(y) || Y.Depth > X.Depth)
        return false;
    if (y == m_p.StartFigure && F(m_p.StartFigure).Closed)
        return false;
    // Depth 3 with the same depth in two different containers is refused. At depth 1 any container
    // is accepted.
    return !(Y.Depth > 1 && Y.Depth == X.Depth && Y.Container != X.Container);
}

// Outer round for jobs with nearest lists: only listed pairs (or pairs where either figure is
// open), only entry-allowed vertices. Kinds multiply whole rather than in tenths, so d2 = 100 with
// kinds 5 and 6 weighs 3000, saturating on overflow.
bool Reading::ConnectNearest()
{
    Choice best;
    for (int32_t x = 0; x < N(); ++x) {
        if (Connected(x))
            continue;
        for (int32_t y = 0; y < N(); ++y) {
            if (!PartnerOfAny(x, y) || (!Listed(x, y) && !F(x).IsOpen && !F(y).IsOpen))
                continue;
            const tfigura& X = F(x);
            const tfigura& Y = F(y);
            for (int32_t vx = 0; vx < Size(X); ++vx) {
                const TFigVertexInfo& ix = X.VertexInfo[static_cast<size_t>(vx)];
                if (!ix.EntryAllowed)
                    continue;
                for (int32_t vy = 0; vy < Size(Y); ++vy) {
                    const TFigVertexInfo& iy = Y.VertexInfo[static_cast<size_t>(vy)];
                    if (iy.EntryAllowed)
                        best.Offer(Times(Times(DistanceSqr(X.Points[static_cast<size_t>(vx)], Y.Points[static_cast<size_t>(vy)]), ix.Kind), iy.Kind),
                                   x, y, vx, vy);
                }
            }
        }
    }
    return Join(best, 0, false);
}

// Outer round without lists: every unconnected figure against every allowed partner,
// stride-sampled and weighted in tenths.
bool Reading::ConnectAny()
{
    Choice best;
    for (int32_t x = 0; x < N(); ++x) {
        if (Connected(x))
            continue;
        for (int32_t y = 0; y < N(); ++y) {
            if (!PartnerOfAny(x, y))
                continue;
            const tfigura& X = F(x);
            const tfigura& Y = F(y);
            for (int32_t vx = 0; vx < Size(X); vx += Stride(X.Points.size()))
                for (int32_t vy = 0; vy < Size(Y); vy += Stride(Y.Points.size()))
                    best.Offer(Weighted(DistanceSqr(X.Points[static_cast<size_t>(vx)], Y.Points[static_cast<size_t>(vy)]),
                                        X.VertexInfo[static_cast<size_t>(vx)], Y.VertexInfo[static_cast<size_t>(vy)]),
                               x, y, vx, vy);
        }
    }
    return Join(best, 0, false);
}

// An open start is entered at an end no linked figure leaves from: vertex 0 first, then the last
// vertex, and otherwise the vertex nearest the corner.
int32_t Reading::OpenStartEntry()
{
    const int32_t s = m_p.StartFigure;
    const int32_t last = Size(F(s)) - 1;
    auto leavesAt = [&](int32_t v) {
        for (int32_t i = 0; i < N(); ++i)
            if (i != s && F(i).ConnParent == s && F(i).ConnParentVertex == v)
                return true;
        return false;
    };
    if (!leavesAt(0))
        return 0;
    if (!leavesAt(last))
        return last;
    return CornerVertex(s);
}

// Angles, containment, choice of the start (possibly adding a frame or stub), touch links, entry
// marks, then joining children level by level and the remaining figures until all are connected or
// a search finds nothing.
Plan Reading::Run()
{
    m_p.PathPlanned = 0;
    m_p.MaxDepth = 0;
    if (m_p.figures.empty()) {
        m_p.outcome = Outcome::Empty;
        return m_p;
    }
    m_p.FrameAdded = 0;
    for (tfigura& f : m_p.figures)
        Angles(f);
    Containment();
    // Captured before AddDepth shifts every depth by one.
    const int32_t deepest = m_p.MaxDepth;

    m_p.SingleOpenFigure = N() == 1 && !F(0).Closed;
    m_p.StartOutline = 0;
    int32_t outermost = 0;
    // The last outermost figure found becomes the start unless a lead-in replaces it.
    for (int32_t i = 0; i < N(); ++i)
        if (F(i).Depth == 0) {
            ++outermost;
            m_p.StartFigure = i;
        }
    // A single outermost figure of five points serves as the start outline, and no depth shift is
    // made.
    if (outermost == 1 && Size(F(m_p.StartFigure)) == 5) {
        m_p.StartOutline = 1;
    } else {
        // Among lead-in lines, the one whose box corner lies nearest the job corner wins, the
        // first one on ties.
        __int128 best = -1;  // squared distances: exact, and nearer than 1e21 whatever they are
        int32_t leadIn = -1;
        for (int32_t i = 0; i < N(); ++i) {
            if (F(i).Closed || !LeadIn(i))
                continue;
            const __int128 dx = static_cast<int64_t>(F(i).MinX) - m_p.JobMinX;
            const __int128 dy = static_cast<int64_t>(F(i).MinY) - m_p.JobMinY;
            if (best < 0 || dx * dx + dy * dy < best) {
                best = dx * dx + dy * dy;
                leadIn = i;
            }
        }
        if (leadIn >= 0)
            m_p.StartFigure = leadIn;
        // Otherwise a frame or a stub is added as the start. A stub is joined to the nearest
        // figure at once, while a frame is left to the later rounds.
        if (leadIn >= 0 || m_mode == 2 || m_p.SingleOpenFigure) {
            AddDepth();
        } else if (m_addFrame) {
            AddFrame();
            m_p.StartOutline = 1;
            Measure();
            AddDepth();
        } else {
            AddStub();
            m_p.StartOutline = 1;
            Measure();
            AddDepth();
            ConnectStart();
        }
    }

    const int32_t s = m_p.StartFigure;
    // The start is connected by definition, has no container or parent, and is entered nearest the
    // job corner for now.
    F(s).NotConnected = 0;
    F(s).EntryVertex = CornerVertex(s);
    F(s).Container = -1;
    F(s).ConnParent = -1;
    F(s).ConnParentVertex = -1;
    // Figures touching the start hang from it first, before the general chain walk.
    for (int32_t r = 0; r < N(); ++r) {
        int32_t vs = 0, vr = 0;
        if (Touch(s, r, vs, vr)) {
            Link(s, vs, r, vr);
            F(s).NotConnected = 0;
        }
    }
    LinkTouching();
    MarkEntries();

    if (!AllConnected()) {
        // Nearest lists are built only for 21 or more figures. Without them Listed is always
        // false, so only open figures pass the list tests.
        m_lists = N() >= 21;
        if (m_lists)
            BuildLists();
        if (F(s).Closed) {
            bool entered = false;
            // Only a connected figure naming the start as its parent counts as entry into it.
            for (int32_t i = 0; i < N(); ++i)
                entered = entered || (Connected(i) && F(i).ConnParent == s);
            if (!entered)
                ConnectStart();
        }
        LinkTouching();

        // From the deepest level up, each figure with children has them joined one by one until no
        // pair is found. r counts as connected meanwhile and gets its own flag back afterwards.
        for (int32_t level = deepest; level >= 0; --level)
            for (int32_t r = 0; r < N(); ++r) {
                if (F(r).Depth != level || F(r).ChildCount <= 0)
                    continue;
                const uint8_t was = F(r).NotConnected;
                F(r).NotConnected = 0;
                for (bool found = ConnectChildren(r); found;) {
                    // The first join always uses the full scan. From then on, a figure with 21 or
                    // more children switches to the nearest-list scan.
                    found = F(r).ChildCount >= 21 ? ConnectChildrenNearest(r) : ConnectChildren(r);
                    F(r).NotConnected = 0;
                }
                F(r).NotConnected = was;
            }

        for (;;) {
            if (m_lists ? ConnectNearest() : ConnectAny())
                continue;
            if (AllConnected())
                break;
            // When the main round finds nothing, a full ConnectAny is tried. If that also finds
            // nothing, the plan stops as Unreachable with PathPlanned 0.
            const bool fallback = ConnectAny();
            if (AllConnected())
                break;
            if (!fallback) {
                m_p.outcome = Outcome::Unreachable;
                return m_p;
            }
        }
    }
    m_p.PathPlanned = 1;

    if (!F(s).Closed)
        F(s).EntryVertex = OpenStartEntry();
    // The entry point's distances to the four edges of the job box, which may be the frame's box.
    const TFigPoint p = F(s).Points[static_cast<size_t>(F(s).EntryVertex)];
    m_p.EntryToLeft = Fit(static_cast<int64_t>(p.x) - m_p.JobMinX);
    m_p.EntryToRight = Fit(static_cast<int64_t>(m_p.JobMaxX) - p.x);
    m_p.EntryToBottom = Fit(static_cast<int64_t>(p.y) - m_p.JobMinY);
    m_p.EntryToTop = Fit(static_cast<int64_t>(m_p.JobMaxY) - p.y);
    // Sums the consecutive segments of every figure, connectors and frame included. A closed
    // figure's closing edge counts only through a repeated point.
    double total = 0;
    for (const tfigura& f : m_p.figures)
        for (size_t k = 1; k < f.Points.size(); ++k)
            total += Distance(f.Points[k - 1], f.Points[k]);
    m_p.TotalLength = total;
    m_p.outcome = Outcome::Planned;
    return m_p;
}
}  // namespace

// Each call builds a fresh Reading from a copy of the job, so successive plans do not affect each
// other.
Plan PlanJob(const TJob& job, int mode, bool addFrame) { return Reading(job, mode, addFrame).Run(); }
}  // namespace ref_plan
