#include "job/planner/SearchEngine.h"

#include "job/Geometry.h"

#include <algorithm>
#include <bit>

SearchEngine::Tree& SearchEngine::Forest::Add(int32_t key)
{
    if (m_used == m_trees.size())
        m_trees.emplace_back();
    Tree& t = m_trees[m_used++];
    t.key = key;
    t.items.clear();
    t.nodes.clear();
    return t;
}

SearchEngine::Tree* SearchEngine::Forest::Find(int32_t key)
{
    Tree* t = From(key);
    return t != end() && t->key == key ? t : nullptr;
}

SearchEngine::Tree* SearchEngine::Forest::From(int32_t key)
{
    return std::partition_point(begin(), end(), [key](const Tree& t) { return t.key < key; });
}

void SearchEngine::Reset(SearchKind kind, bool byDepth, const std::vector<int32_t>& xs, bool everyFigure,
                         const std::vector<int32_t>& ys, Hooks hooks, const std::vector<int32_t>& log)
{
    m_log = &log;
    m_kind = kind;
    m_byDepth = byDepth;
    m_h = std::move(hooks);
    m_everyFigure = everyFigure;
    m_xs.clear();
    if (!everyFigure)
        m_xs.assign(xs.begin(), xs.end());
    m_isX.assign(xs.size(), 0);
    m_listOpen.assign(everyFigure ? xs.size() : 0, UINT32_MAX);
    m_active.assign(xs.size(), 0);
    m_leaf.assign(xs.size(), -1);
    m_openLeaf.assign(xs.size(), -1);
    m_yVerticesOf = -1;
    m_pending = 0;
    m_stopped = false;
    m_heap.clear();
    m_all.Clear();
    m_open.Clear();
    // The figures to enter by key, in list order within a key.
    m_keyed.clear();
    for (int32_t x : xs) {
        if (Connected(x))
            continue;
        m_isX[Slot(x)] = 1;
        m_active[Slot(x)] = 1;
        m_keyed.push_back({m_byDepth ? Rec(x).depth : 0, x});
    }
    if (m_byDepth)
        std::stable_sort(m_keyed.begin(), m_keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const bool open : {false, true}) {
        Forest& forest = open ? m_open : m_all;
        Tree* t = nullptr;
        for (const auto& [key, x] : m_keyed) {
            if (open && !Rec(x).open)
                continue;
            if (!t || t->key != key)
                t = &forest.Add(key);
            t->items.push_back(x);
        }
        for (Tree& tree : forest)
            Build(tree, open);
    }
    m_logPos = m_log->size();
    for (int32_t y : ys)
        if (!m_stopped)
            Push(y);
}

SearchEngine::Pair SearchEngine::Best()
{
    if (m_stopped)
        return Pair();
    while (m_logPos < m_log->size()) {
        const int32_t y = (*m_log)[m_logPos++];
        if (Connected(y) && m_h.yEligible(y))
            Push(y);
    }
    while (!m_heap.empty()) {
        const Pair top = m_heap.front();
        if (!Connected(top.x))
            return top;
        std::pop_heap(m_heap.begin(), m_heap.end(), std::greater<>());
        m_heap.pop_back();
        Push(top.y);  // its X was entered meanwhile: the next best
    }
    return Pair();
}

void SearchEngine::Build(Tree& t, bool open)
{
    if (t.items.empty())
        return;
    m_placed.clear();
    for (int32_t x : t.items) {
        const SearchFigure& r = Rec(x);
        m_placed.push_back({static_cast<int64_t>(r.minX) + r.maxX, static_cast<int64_t>(r.minY) + r.maxY, x});
    }
    BuildNode(t, 0, t.items.size(), -1, 0);
    for (size_t i = 0; i < t.items.size(); ++i)
        t.items[i] = m_placed[i].id;
    for (const Node& n : t.nodes)
        if (n.left < 0)
            for (size_t i = n.begin; i < n.end; ++i)
                (open ? m_openLeaf : m_leaf)[Slot(t.items[i])] = static_cast<int32_t>(&n - t.nodes.data());
}

// Split at the median of the centres, by x and y in turn; a node's box and
// weight are its children's.
int32_t SearchEngine::BuildNode(Tree& t, size_t begin, size_t end, int32_t parent, int depth)
{
    Spend(static_cast<int64_t>(end - begin));
    const auto index = static_cast<int32_t>(t.nodes.size());
    t.nodes.push_back({Box{}, 0, static_cast<int32_t>(end - begin), parent, -1, -1, static_cast<uint32_t>(begin),
                       static_cast<uint32_t>(end)});
    if (end - begin <= 8) {
        Box box = Rec(m_placed[begin].id).Bounds();
        int32_t minKind = Rec(m_placed[begin].id).minKind;
        for (size_t i = begin + 1; i < end; ++i) {
            const SearchFigure& r = Rec(m_placed[i].id);
            box.Grow(r.Bounds());
            minKind = std::min(minKind, r.minKind);
        }
        t.nodes[static_cast<size_t>(index)].box = box;
        t.nodes[static_cast<size_t>(index)].minKind = minKind;
        return index;
    }
    const size_t mid = (begin + end) / 2;
    const bool byX = depth % 2 == 0;
    std::nth_element(m_placed.begin() + static_cast<std::ptrdiff_t>(begin),
                     m_placed.begin() + static_cast<std::ptrdiff_t>(mid),
                     m_placed.begin() + static_cast<std::ptrdiff_t>(end),
                     [byX](const Placed& a, const Placed& b) { return byX ? a.x2 < b.x2 : a.y2 < b.y2; });
    const int32_t l = BuildNode(t, begin, mid, index, depth + 1);
    const int32_t r = BuildNode(t, mid, end, index, depth + 1);
    Node& n = t.nodes[static_cast<size_t>(index)];
    const Node& a = t.nodes[static_cast<size_t>(l)];
    const Node& b = t.nodes[static_cast<size_t>(r)];
    n.left = l;
    n.right = r;
    n.box = a.box;
    n.box.Grow(b.box);
    n.minKind = std::min(a.minKind, b.minKind);
    return index;
}

// The small steps marked inline run for every pair and every node a search
// looks at.
inline void SearchEngine::Deactivate(Tree& t, int32_t leaf)
{
    for (int32_t ni = leaf; ni >= 0; ni = t.nodes[static_cast<size_t>(ni)].parent)
        --t.nodes[static_cast<size_t>(ni)].active;
}

// No pair of figures in the boxes a and b, with the lightest weights ka and
// kb, can weigh less than this.
inline int64_t SearchEngine::LowerBound(const Box& a, int32_t ka, const Box& b, int32_t kb) const
{
    switch (m_kind) {
    case SearchKind::Nearest:
        return MulSat(MulSat(Box::Gap2(a, b), ka), kb);
    case SearchKind::Children:
        // Each weighting floors once, so the product may lose up to 2.
        return std::max<int64_t>(0, MulSat(MulSat(Box::Gap2(a, b, 3), ka), kb) / 100 - 2);
    case SearchKind::ChildrenNearest:
        break;
    case SearchKind::Any:
        return std::max<int64_t>(0, MulSat(MulSat(Box::Gap2(a, b), ka), kb) / 100 - 2);
    }
    return std::max<int64_t>(0, Box::Gap2(a, b) / 4 - 2);
}

// The vertices of partner i the search pairs, in scan order, with their box
// and lightest weight.
void SearchEngine::GatherPartner(int32_t i, Gathered& out) const
{
    const SearchFigure& r = Rec(i);
    const int32_t n = r.count;
    const bool strided = m_kind == SearchKind::Children || m_kind == SearchKind::Any;
    const int32_t stride = strided ? r.stride : 1;
    const bool shift = m_kind == SearchKind::Children;
    const size_t most = static_cast<size_t>((n + stride - 1) / stride);
    if (out.v.size() < most)
        out.v.resize(most);
    size_t count = 0;
    int32_t minX = INT32_MAX, minY = INT32_MAX, maxX = INT32_MIN, maxY = INT32_MIN, minKind = 10;
    const TFigVertexInfo* info = r.info;
    const TFigPoint* points = r.points;
    for (int32_t v = m_kind == SearchKind::ChildrenNearest ? 1 : 0; v < n; v += stride) {
        const TFigVertexInfo& vi = info[v];
        if (!strided && !vi.EntryAllowed)
            continue;
        const TFigPoint p = shift ? PlainPlanner::Shifted(points[v], r.depth, 1) : points[v];
        out.v[count] = Vertex::At(p, vi, v);
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
        minKind = std::min(minKind, out.v[count++].factor);
    }
    out.n = count;
    out.minX = minX;
    out.minY = minY;
    out.maxX = maxX;
    out.maxY = maxY;
    out.minKind = minKind;
    out.smallKinds = r.smallKinds;
}

// The weight of a pair. Plain: no product can pass 2^63, so plain
// arithmetic gives what the saturating one does.
template <SearchKind K, bool Plain>
inline int64_t SearchEngine::Weigh(const Vertex& a, const Vertex& b)
{
    constexpr auto product = [](int64_t p, int64_t q) { return Plain ? p * q : MulSat(p, q); };
    int64_t d2;
    if constexpr (Plain) {
        const int64_t dx = static_cast<int64_t>(a.p.x) - b.p.x, dy = static_cast<int64_t>(a.p.y) - b.p.y;
        d2 = dx * dx + dy * dy;
    } else {
        d2 = DistanceSqr(a.p, b.p);
    }
    // Plain weights are never negative: they divide as unsigned numbers,
    // which takes fewer steps.
    if constexpr (K == SearchKind::ChildrenNearest && Plain)
        return static_cast<int64_t>(static_cast<uint64_t>(d2) * 5 / 10 * 5 / 10);
    else if constexpr (K == SearchKind::ChildrenNearest)
        return PlainPlanner::HalvedBy(product, d2);
    else if constexpr (K == SearchKind::Nearest)
        return product(product(d2, a.kind), b.kind);
    else if constexpr (Plain)  // an end that may not be entered: times 10, over 10
        return static_cast<int64_t>(static_cast<uint64_t>(d2) * static_cast<uint64_t>(a.factor) / 10 *
                                    static_cast<uint64_t>(b.factor) / 10);
    else
        return PlainPlanner::WeightedBy(product, d2, a.kind, a.allowed, b.kind, b.allowed);
}

// No pair of X's vertex a with a vertex of ys weighs less than this: the
// weight grows with the distance and with each factor, and no vertex of ys
// lies nearer to a than their box or weighs lighter than their lightest
// (a vertex that may not be entered weighs as a factor of 10 would).
template <SearchKind K, bool Plain>
inline int64_t SearchEngine::RowBound(const Vertex& a, const Gathered& ys)
{
    const int64_t gx = std::max<int64_t>({0, ys.minX - a.p.x, a.p.x - ys.maxX});
    const int64_t gy = std::max<int64_t>({0, ys.minY - a.p.y, a.p.y - ys.maxY});
    const Vertex nearest{{static_cast<int32_t>(a.p.x + (a.p.x < ys.minX ? gx : -gx)),
                          static_cast<int32_t>(a.p.y + (a.p.y < ys.minY ? gy : -gy))},
                         ys.minKind, 0, ys.minKind, true};
    return Weigh<K, Plain>(a, nearest);
}

// The first strictly lightest pair in the scan order (X's vertices, then
// Y's), when it weighs at most `beat`; a row of X's vertex that can't come
// down to the lightest so far, nor to `beat`, is passed over. X's vertices
// are taken from the figure as they come.
template <SearchKind K, bool Plain>
inline SearchEngine::Pair SearchEngine::BestOf(int32_t xi, int32_t yi, int64_t beat) const
{
    constexpr bool strided = K == SearchKind::Children || K == SearchKind::Any;
    const SearchFigure& r = Rec(xi);
    const int32_t n = r.count, stride = strided ? r.stride : 1;
    const TFigVertexInfo* info = r.info;
    const TFigPoint* points = r.points;
    const Vertex* ys = m_yVertices.v.data();
    const size_t ny = m_yVertices.n;
    const bool rows = ny > 2 && r.smallKinds && m_yVertices.smallKinds;
    int64_t best = INT64_MAX;
    int32_t atX = 0;
    size_t atY = 0;
    for (int32_t v = 0; v < n; v += stride) {
        const TFigVertexInfo& vi = info[v];
        if (!strided && !vi.EntryAllowed)
            continue;
        const TFigPoint p = K == SearchKind::Children ? PlainPlanner::Shifted(points[v], r.depth, 2) : points[v];
        const Vertex a = Vertex::At(p, vi, v);
        if (rows && RowBound<K, Plain>(a, m_yVertices) > std::min(best, beat))
            continue;
        for (size_t j = 0; j < ny; ++j) {
            const int64_t w = Weigh<K, Plain>(a, ys[j]);
            const bool lighter = w < best;
            best = lighter ? w : best;
            atX = lighter ? v : atX;
            atY = lighter ? j : atY;
        }
    }
    if (best == INT64_MAX)
        return Pair();
    return {best, xi, yi, atX, ys[atY].index};
}

template <SearchKind K>
inline SearchEngine::Pair SearchEngine::BestOf(int32_t xi, int32_t yi, int64_t beat, bool plain) const
{
    return plain ? BestOf<K, true>(xi, yi, beat) : BestOf<K, false>(xi, yi, beat);
}

// The best vertex pair of X and Y in the scan order of the search, or one
// that weighs more than `beat`.
SearchEngine::Pair SearchEngine::Eval(int32_t xi, int32_t yi, int64_t beat) const
{
    if (m_yVerticesOf != yi) {
        GatherPartner(yi, m_yVertices);
        m_yVerticesOf = yi;
    }
    const Gathered& b = m_yVertices;
    if (b.n == 0)
        return Pair();
    // Points within 2^27 steps of each other and factors of 0 to 10 keep
    // every product below 2^62 (and the weights growing with the distance,
    // as the bounds of the rows need). X's points lie in its box, shifted
    // by 2 at most.
    const SearchFigure& a = Rec(xi);
    const bool plain = a.smallKinds && b.smallKinds &&
                       std::max<int64_t>(a.maxX + 2, b.maxX) - std::min<int64_t>(a.minX - 2, b.minX) < (int64_t{1} << 27) &&
                       std::max<int64_t>(a.maxY + 2, b.maxY) - std::min<int64_t>(a.minY - 2, b.minY) < (int64_t{1} << 27);
    switch (m_kind) {
    case SearchKind::Children:
        return BestOf<SearchKind::Children>(xi, yi, beat, plain);
    case SearchKind::ChildrenNearest:
        return BestOf<SearchKind::ChildrenNearest>(xi, yi, beat, plain);
    case SearchKind::Nearest:
        return BestOf<SearchKind::Nearest>(xi, yi, beat, plain);
    case SearchKind::Any:
        break;
    }
    return BestOf<SearchKind::Any>(xi, yi, beat, plain);
}

// Whether X is still to be entered; an X found entered leaves the trees.
inline bool SearchEngine::StillOpen(int32_t x)
{
    const size_t slot = Slot(x);
    if (!m_active[slot])
        return false;
    if (!Connected(x))
        return true;
    m_active[slot] = 0;
    const int32_t key = m_byDepth ? Rec(x).depth : 0;
    Deactivate(*m_all.Find(key), m_leaf[slot]);
    if (m_openLeaf[slot] >= 0)
        Deactivate(*m_open.Find(key), m_openLeaf[slot]);
    return false;
}

void SearchEngine::Consider(int32_t xi, int32_t yi, const Box& yBox, int32_t yKind, Pair& best)
{
    if (m_stopped || !StillOpen(xi))
        return;
    const SearchFigure& x = Rec(xi);
    if (LowerBound(x.Bounds(), x.minKind, yBox, yKind) > best.w)
        return;
    __builtin_prefetch(x.info);  // read by Eval, while the filter runs
    __builtin_prefetch(x.points);
    if (!m_h.allowed(xi, yi))
        return;
    const SearchFigure& y = Rec(yi);
    Spend(1 + static_cast<int64_t>(x.count / x.stride) * (y.count / y.stride));
    const Pair p = Eval(xi, yi, best.w);
    if (p.Valid() && p < best)
        best = p;
}

// The best X of the trees for Y, nearest boxes first; a box that can't beat
// the best found so far is not opened.
void SearchEngine::Search(Forest& trees, int32_t yi, const Box& yBox, int32_t yKind, Pair& best)
{
    m_queue.clear();
    auto push = [&](Tree& t, int32_t ni) {
        const Node& n = t.nodes[static_cast<size_t>(ni)];
        m_queue.push_back({LowerBound(n.box, n.minKind, yBox, yKind), &t, ni});
        std::push_heap(m_queue.begin(), m_queue.end(), std::greater<>());
    };
    for (Tree* t = trees.From(m_byDepth ? Rec(yi).depth : INT32_MIN); t != trees.end(); ++t)
        if (!t->nodes.empty())
            push(*t, 0);
    while (!m_queue.empty() && Spend(1)) {
        std::pop_heap(m_queue.begin(), m_queue.end(), std::greater<>());
        const Open o = m_queue.back();
        m_queue.pop_back();
        if (o.bound > best.w)
            break;
        Tree& t = *o.tree;
        const Node& n = t.nodes[static_cast<size_t>(o.node)];
        if (n.active <= 0)
            continue;
        if (n.left < 0) {
            for (size_t i = n.begin; i < n.end; ++i)
                Consider(t.items[i], yi, yBox, yKind, best);
            continue;
        }
        push(t, n.left);
        push(t, n.right);
    }
}

void SearchEngine::Push(int32_t yi)
{
    m_yVerticesOf = -1;  // gathered again for this partner
    const tfigura& y = Fig(yi);
    const SearchFigure& r = Rec(yi);
    const Box yBox = r.Bounds();
    const int32_t yKind = r.minKind;
    Pair best;
    const bool listed = m_kind == SearchKind::Nearest || m_kind == SearchKind::ChildrenNearest;
    if (listed && !y.IsOpen) {
        // A closed partner reaches the figures of its list, and every open
        // one. Over the whole job a partner keeps which places of its list
        // may still be entered: it is asked again each time the X it found
        // is entered, and most of its list is entered by then.
        uint32_t once = UINT32_MAX;
        uint32_t& open = m_everyFigure ? m_listOpen[static_cast<size_t>(yi)] : once;
        if (open == UINT32_MAX) {
            open = 0;
            for (size_t k = 0; k < y.Nearest.size(); ++k)
                if (const int32_t x = y.Nearest[k]; x >= 0 && IsX(x))
                    open |= uint32_t{1} << k;
        }
        for (uint32_t bits = open; bits != 0; bits &= bits - 1)
            __builtin_prefetch(&Rec(y.Nearest[static_cast<size_t>(std::countr_zero(bits))]));
        for (uint32_t bits = open; bits != 0; bits &= bits - 1) {
            const int k = std::countr_zero(bits);
            const int32_t x = y.Nearest[static_cast<size_t>(k)];
            if (!StillOpen(x))
                open &= ~(uint32_t{1} << k);
            else
                Consider(x, yi, yBox, yKind, best);
        }
        Search(m_open, yi, yBox, yKind, best);
    } else {
        Search(m_all, yi, yBox, yKind, best);
    }
    Spend(0, true);
    if (best.Valid() && !m_stopped) {
        m_heap.push_back(best);
        std::push_heap(m_heap.begin(), m_heap.end(), std::greater<>());
    }
}

// Where the engine keeps what it knows of figure x (one of its xs).
inline size_t SearchEngine::Slot(int32_t x) const
{
    if (m_everyFigure)
        return static_cast<size_t>(x);
    return static_cast<size_t>(std::lower_bound(m_xs.begin(), m_xs.end(), x) - m_xs.begin());
}

inline bool SearchEngine::IsX(int32_t x) const
{
    if (m_everyFigure)
        return static_cast<size_t>(x) < m_isX.size() && m_isX[static_cast<size_t>(x)];
    const auto it = std::lower_bound(m_xs.begin(), m_xs.end(), x);
    return it != m_xs.end() && *it == x && m_isX[static_cast<size_t>(it - m_xs.begin())];
}

// Work done, told to the planner a few thousand units at a time; false
// once the planning is cancelled.
inline bool SearchEngine::Spend(int64_t units, bool flush)
{
    m_pending += units;
    if ((m_pending >= 4096 || (flush && m_pending > 0)) && !m_stopped) {
        m_stopped = !m_h.work(m_pending);
        m_pending = 0;
    }
    return !m_stopped;
}
