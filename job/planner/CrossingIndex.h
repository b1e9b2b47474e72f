#pragma once
#include "job/Figure.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

// The edges of one closed outline, for "how many edges does the vertical
// through this point meet above it, and how many below": the count the
// containment's parity test makes by walking every edge, without walking
// every edge. The zig-zag connector of a duplicated grid is such an outline:
// it holds every copy below its top row and has three vertices per copy, so
// walking it for every copy costs the square of the copies.
//
// An edge counts at a point when the point's x lies in the edge's half-open
// x range [left, right); vertical edges and single points never count; an
// edge whose line passes exactly through the point counts for neither side.
//
// The distinct x of the vertices cut the plane into slabs, and within a slab
// the same edges count for every point. A segment tree over the slabs keeps
// each edge in the few nodes that cover its range, sorted by the highest y of
// the edge over that node's slabs (whole steps outward of the line). A point
// walks from its slab's leaf to the root: in each node a binary search counts
// the edges wholly below it, and the edges after those are above it, but for
// the few whose y span holds the point's y: those are measured with the very
// computation the walk makes, so a point on an edge is told exactly as the
// walk tells it. An edge so steep and so far out that the walk's rounding
// could put it on the other side is always measured.
// How the edge from u to v meets the vertical through p, counted into above
// or below: the computation the walk over every edge makes, and the index
// when it measures an edge, so both tell a point alike.
inline void CountEdgeCrossing(const TFigPoint& u, const TFigPoint& v, const TFigPoint& p, int& above, int& below)
{
    const bool swap = u.x > v.x;
    const int32_t x1 = swap ? v.x : u.x, y1 = swap ? v.y : u.y, x2 = swap ? u.x : v.x, y2 = swap ? u.y : v.y;
    if (!(x1 <= p.x && p.x < x2))
        return;  // also a vertical edge, or a single point
    const double slope = (static_cast<double>(y2) - y1) / (static_cast<double>(x2) - x1);
    const double intercept = y1 - x1 * slope;
    const double offset = slope * p.x + intercept - p.y;
    above += offset > 0;
    below += offset < 0;
}

class CrossingIndex {
public:
    // spend: told the work of the build as it goes; when it answers false
    // the build stops, and the index is not complete. Nor is it for an
    // outline whose edges mostly run across many others' x ranges: its tree
    // would be many times its size.
    CrossingIndex(const std::vector<TFigPoint>& outline, const std::function<bool(int64_t)>& spend);
    bool Complete() const { return m_complete; }

    // The edges that meet the vertical through p above p and below it, added
    // to the counts; answers the nodes and edges looked at. Several threads
    // may count on one index at once.
    int64_t Count(const TFigPoint& p, int& above, int& below) const;

private:
    struct Edge {
        TFigPoint u, v;  // in the outline's order
    };
    struct Entry {
        int32_t hi, lo;  // the edge's y over the node's slabs, whole steps outward
        int32_t minLo;   // the least lo from this entry to the node's last
        int32_t edge;
    };
    bool Build(const std::vector<TFigPoint>& outline, const std::function<bool(int64_t)>& spend);
    void Measure(int32_t edge, const TFigPoint& p, int& above, int& below) const;

    std::vector<Edge> m_edges;
    std::vector<int32_t> m_xs;  // the slabs' left ends, and the right end of the last
    size_t m_leaves = 0;        // a power of two, at least the slabs
    std::vector<uint32_t> m_from, m_steepFrom;  // each node's entries, and its steep edges
    std::vector<Entry> m_entries;
    std::vector<int32_t> m_steep;
    bool m_complete = false;
};

// The indexes of the long outlines the containment asks about again and
// again: one is built the fourth time an outline of many vertices is asked
// about, so an outline asked about once or twice costs no more than its walk.
class CrossingIndexes {
public:
    static constexpr size_t kIndexedFrom = 64;  // vertices of an outline worth an index

    // The index of the outline of figure id, asked about `times` times more,
    // or null while it is not worth one (or none could be built).
    const CrossingIndex* For(int32_t id, const std::vector<TFigPoint>& outline,
                             const std::function<bool(int64_t)>& spend, int32_t times = 1);
    // The index built for figure id, or null; builds none, so threads may ask
    // at once while no one calls For.
    const CrossingIndex* Built(int32_t id) const;

private:
    struct Asked {
        int32_t times = 0;
        std::unique_ptr<CrossingIndex> index;
    };
    std::unordered_map<int32_t, Asked> m_asked;
};
