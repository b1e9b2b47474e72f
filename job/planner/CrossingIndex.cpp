#include "job/planner/CrossingIndex.h"

#include "job/Geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {
constexpr int32_t kPlainWalks = 3;   // walks of an outline before its index is built

template <typename Int>
Int FloorDiv(Int a, Int b)  // b > 0
{
    const Int q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

// The y of the ordered segment's line at x, whole steps down or up; in 64
// bits while the product fits (nearly always), else in 128.
int64_t LineY(const TSegment& s, int64_t x, bool up)
{
    const int64_t dx = static_cast<int64_t>(s.x2) - s.x1, dy = static_cast<int64_t>(s.y2) - s.y1;
    int64_t product = 0;
    if (!__builtin_mul_overflow(x - s.x1, dy, &product))
        return s.y1 + (up ? -FloorDiv<int64_t>(-product, dx) : FloorDiv<int64_t>(product, dx));
    const __int128 wide = static_cast<__int128>(x - s.x1) * dy;
    return s.y1 + static_cast<int64_t>(up ? -FloorDiv<__int128>(-wide, dx) : FloorDiv<__int128>(wide, dx));
}

// The walk measures an edge as slope * x + intercept - y in doubles. Its
// rounding stays far below one step while the slope times the coordinates
// does (at most a few units of 2^-53 of 2 |slope| |x| + |y|): then an edge
// whole steps above or below a point is measured on that side.
bool RoundingHarmless(const TSegment& s)
{
    const double dx = static_cast<double>(s.x2) - s.x1;
    const double dy = static_cast<double>(s.y2) - s.y1;
    const double x = std::max(std::fabs(static_cast<double>(s.x1)), std::fabs(static_cast<double>(s.x2)));
    const double y = std::max(std::fabs(static_cast<double>(s.y1)), std::fabs(static_cast<double>(s.y2)));
    return 2 * std::fabs(dy / dx) * x + y <= 0x1p48;
}

// Sorts a piece at a time, then merges the pieces, telling spend the work as
// it goes: false as soon as spend says stop.
template <typename It, typename Less>
bool SortAsking(It first, It last, Less less, const std::function<bool(int64_t)>& spend)
{
    constexpr std::ptrdiff_t kPiece = 4096;
    const std::ptrdiff_t n = last - first;
    for (std::ptrdiff_t b = 0; b < n; b += kPiece) {
        const std::ptrdiff_t e = std::min(n, b + kPiece);
        std::sort(first + b, first + e, less);
        if (!spend(e - b))
            return false;
    }
    for (std::ptrdiff_t width = kPiece; width < n; width *= 2)
        for (std::ptrdiff_t b = 0; b + width < n; b += 2 * width) {
            const std::ptrdiff_t e = std::min(n, b + 2 * width);
            std::inplace_merge(first + b, first + b + width, first + e, less);
            if (!spend(e - b))
                return false;
        }
    return true;
}
}  // namespace

CrossingIndex::CrossingIndex(const std::vector<TFigPoint>& outline, const std::function<bool(int64_t)>& spend)
{
    m_complete = Build(outline, spend);
    if (!m_complete) {
        m_leaves = 0;
        m_edges = {};
        m_xs = {};
        m_from = m_steepFrom = {};
        m_entries = {};
        m_steep = {};
    }
}

bool CrossingIndex::Build(const std::vector<TFigPoint>& outline, const std::function<bool(int64_t)>& spend)
{
    // The walk's edges: each vertex to the next, the last to the first. The
    // slabs part at every vertex (more of them than needed costs nothing).
    const size_t n = outline.size();
    for (size_t k = 0; k < n; ++k) {
        const TFigPoint& u = outline[k];
        const TFigPoint& v = outline[k + 1 < n ? k + 1 : 0];
        if (u.x != v.x)
            m_edges.push_back({u, v});
        m_xs.push_back(u.x);
    }
    if (!spend(static_cast<int64_t>(n)) || !SortAsking(m_xs.begin(), m_xs.end(), std::less<>(), spend))
        return false;
    m_xs.erase(std::unique(m_xs.begin(), m_xs.end()), m_xs.end());
    if (m_xs.size() < 2 || m_edges.empty())
        return true;
    const size_t slabs = m_xs.size() - 1;
    m_leaves = 1;
    while (m_leaves < slabs)
        m_leaves *= 2;
    auto slabOf = [&](int32_t x) { return static_cast<size_t>(std::lower_bound(m_xs.begin(), m_xs.end(), x) - m_xs.begin()); };

    // Each edge goes to the nodes that cover its slabs (at most two a level).
    // Outlines whose edges mostly run across many slabs (a star, a comb)
    // would fill a tree many times their size: they are walked as before.
    const size_t most = 16 * m_edges.size() + 4096;
    struct Placed {
        uint32_t node;
        int32_t edge;
    };
    std::vector<Placed> placed;
    placed.reserve(m_edges.size());
    std::vector<uint8_t> steep(m_edges.size());
    for (size_t i = 0; i < m_edges.size(); ++i) {
        const TSegment s = OrderByX({m_edges[i].u.x, m_edges[i].u.y, m_edges[i].v.x, m_edges[i].v.y});
        steep[i] = !RoundingHarmless(s);
        for (size_t l = slabOf(s.x1) + m_leaves, r = slabOf(s.x2) + m_leaves; l < r; l /= 2, r /= 2) {
            if (l & 1)
                placed.push_back({static_cast<uint32_t>(l++), static_cast<int32_t>(i)});
            if (r & 1)
                placed.push_back({static_cast<uint32_t>(--r), static_cast<int32_t>(i)});
        }
        if (!spend(1) || placed.size() > most)
            return false;
    }

    // A node covers the slabs [first, last]: its points have x from the first
    // slab's left end up to one step before the last slab's right end.
    auto slabsOf = [&](size_t node, size_t& first, size_t& last) {
        size_t span = 1;
        while (node < m_leaves) {
            node *= 2;
            span *= 2;
        }
        first = node - m_leaves;
        last = first + span - 1;
    };
    m_from.assign(2 * m_leaves + 1, 0);
    m_steepFrom.assign(2 * m_leaves + 1, 0);
    for (const Placed& p : placed)
        ++(steep[static_cast<size_t>(p.edge)] ? m_steepFrom : m_from)[p.node + 1];
    for (size_t k = 1; k < m_from.size(); ++k) {
        m_from[k] += m_from[k - 1];
        m_steepFrom[k] += m_steepFrom[k - 1];
    }
    m_entries.resize(m_from.back());
    m_steep.resize(m_steepFrom.back());
    if (!spend(static_cast<int64_t>(m_from.size())))
        return false;
    std::vector<uint32_t> at(m_from.begin(), m_from.end() - 1), steepAt(m_steepFrom.begin(), m_steepFrom.end() - 1);
    for (const Placed& p : placed) {
        if (!spend(1))
            return false;
        if (steep[static_cast<size_t>(p.edge)]) {
            m_steep[steepAt[p.node]++] = p.edge;
            continue;
        }
        const Edge& e = m_edges[static_cast<size_t>(p.edge)];
        const TSegment s = OrderByX({e.u.x, e.u.y, e.v.x, e.v.y});
        size_t first = 0, last = 0;
        slabsOf(p.node, first, last);
        // The line runs straight from xa to xb: its lowest and highest y
        // there, whole steps outward, are at the two ends.
        const int64_t xa = m_xs[first], xb = static_cast<int64_t>(m_xs[last + 1]) - 1;
        const bool rising = s.y2 >= s.y1;
        const int64_t lo = LineY(s, rising ? xa : xb, false), hi = LineY(s, rising ? xb : xa, true);
        m_entries[at[p.node]++] = {static_cast<int32_t>(hi), static_cast<int32_t>(lo), 0, p.edge};
    }
    auto byHi = [](const Entry& x, const Entry& y) { return x.hi < y.hi || (x.hi == y.hi && x.lo < y.lo); };
    for (size_t node = 1; node < 2 * m_leaves; ++node) {
        const auto b = m_entries.begin() + m_from[node], e = m_entries.begin() + m_from[node + 1];
        if (!SortAsking(b, e, byHi, spend))
            return false;
        int32_t least = INT32_MAX;
        for (auto it = e; it != b;) {
            --it;
            least = std::min(least, it->lo);
            it->minLo = least;
        }
    }
    return true;
}

void CrossingIndex::Measure(int32_t edge, const TFigPoint& p, int& above, int& below) const
{
    const Edge& e = m_edges[static_cast<size_t>(edge)];
    CountEdgeCrossing(e.u, e.v, p, above, below);
}

int64_t CrossingIndex::Count(const TFigPoint& p, int& above, int& below) const
{
    int64_t work = 1;
    if (m_leaves == 0 || p.x < m_xs.front() || p.x >= m_xs.back())
        return work;
    const size_t slab = static_cast<size_t>(std::upper_bound(m_xs.begin(), m_xs.end(), p.x) - m_xs.begin()) - 1;
    for (size_t node = slab + m_leaves; node >= 1; node /= 2) {
        ++work;
        for (uint32_t k = m_steepFrom[node]; k < m_steepFrom[node + 1]; ++k)
            Measure(m_steep[k], p, above, below);
        work += m_steepFrom[node + 1] - m_steepFrom[node];
        const Entry* b = m_entries.data() + m_from[node];
        const Entry* e = m_entries.data() + m_from[node + 1];
        if (b == e)
            continue;
        // Below: the edges whose highest y is under p; above: those after
        // them whose lowest y is over p; the rest hold p.y and are measured.
        const Entry* at = std::lower_bound(b, e, p.y, [](const Entry& x, int32_t y) { return x.hi < y; });
        below += static_cast<int>(at - b);
        for (; at < e && at->minLo <= p.y; ++at) {
            ++work;
            if (at->lo > p.y)
                ++above;
            else
                Measure(at->edge, p, above, below);
        }
        above += static_cast<int>(e - at);
    }
    return work;
}

const CrossingIndex* CrossingIndexes::For(int32_t id, const std::vector<TFigPoint>& outline,
                                          const std::function<bool(int64_t)>& spend, int32_t times)
{
    if (outline.size() < kIndexedFrom)
        return nullptr;
    Asked& a = m_asked[id];
    if (!a.index && (a.times += times) > kPlainWalks)
        a.index = std::make_unique<CrossingIndex>(outline, spend);
    // One left unfinished by a cancel is not built again.
    return a.index && a.index->Complete() ? a.index.get() : nullptr;
}

const CrossingIndex* CrossingIndexes::Built(int32_t id) const
{
    const auto a = m_asked.find(id);
    return a != m_asked.end() && a->second.index && a->second.index->Complete() ? a->second.index.get() : nullptr;
}
