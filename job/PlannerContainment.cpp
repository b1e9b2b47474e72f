// The containment analysis: which closed figure holds which, the depth of
// every figure and how often each was made a container, as the passes over
// every pair of figures find them, without testing every pair.
#include "job/Blocks.h"
#include "job/Job.h"
#include "job/Planner.h"
#include "job/Spatial.h"
#include "job/planner/ContainerForest.h"
#include "job/planner/ContainerTree.h"
#include "job/planner/CrossingIndex.h"
#include "job/planner/PlannerEngines.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <mutex>
#include <optional>
#include <span>

// The count of figures ever attached to a container is read only as "any"
// and "21 or more" (the container's children are then searched through the
// candidate lists), so it stops at 21: a nesting listed outermost first
// attaches every square to every square around it, and counting all of that
// would cost the square of the figures.
namespace {
constexpr int32_t kChildCountCap = 21;

// The depths of the first pass. A figure is outermost (at depth 0) when it is
// placed, so placing it only hangs its tree below its container: each tree
// keeps its depths as offsets to its root, in a union-find of the trees.
class HangingDepths {
public:
    explicit HangingDepths(size_t figures)
        : m_up(figures), m_offset(figures, 0), m_rootDepth(figures, 0), m_members(figures, 1)
    {
        for (size_t x = 0; x < figures; ++x)
            m_up[x] = static_cast<int32_t>(x);
    }

    int32_t DepthOf(int32_t x)
    {
        // Most figures hang right below their root (the paths are kept short).
        const int32_t up = m_up[static_cast<size_t>(x)];
        if (up == x)
            return m_rootDepth[static_cast<size_t>(x)];
        if (m_up[static_cast<size_t>(up)] == up)
            return m_rootDepth[static_cast<size_t>(up)] + m_offset[static_cast<size_t>(x)];
        const int32_t r = Find(x);
        return m_rootDepth[static_cast<size_t>(r)] + m_offset[static_cast<size_t>(x)];
    }

    // Hangs the tree of root i (at depth 0) below c.
    void Hang(int32_t i, int32_t c)
    {
        const int32_t delta = DepthOf(c) + 1;
        const int32_t ri = Find(i), rc = Find(c);
        const auto si = static_cast<size_t>(ri), sc = static_cast<size_t>(rc);
        if (m_members[si] < m_members[sc]) {
            m_up[si] = rc;
            m_offset[si] = m_rootDepth[si] + delta - m_rootDepth[sc];
            m_members[sc] += m_members[si];
        } else {
            m_rootDepth[si] += delta;
            m_up[sc] = ri;
            m_offset[sc] = m_rootDepth[sc] - m_rootDepth[si];
            m_members[si] += m_members[sc];
        }
    }

private:
    int32_t Find(int32_t x)
    {
        m_path.clear();
        int32_t r = x;
        while (m_up[static_cast<size_t>(r)] != r) {
            m_path.push_back(r);
            r = m_up[static_cast<size_t>(r)];
        }
        for (size_t k = m_path.size(); k-- > 0;) {
            const auto p = static_cast<size_t>(m_path[k]);
            if (m_up[p] != r) {
                m_offset[p] += m_offset[static_cast<size_t>(m_up[p])];
                m_up[p] = r;
            }
        }
        return r;
    }

    std::vector<int32_t> m_up, m_offset;  // the parent, and the depth below it
    std::vector<int32_t> m_rootDepth, m_members;  // of a root
    std::vector<int32_t> m_path;
};

// The containers of each figure that has few, kept before the passes in list
// order in one array (the most common case: each pass then reads the list);
// a figure with many asks the tree each time.
class KeptContainers {
public:
    explicit KeptContainers(size_t figures) : m_from(figures, 0), m_count(figures, kMany) {}

    // The lists of `lists`, by figure as `of` says: (figure, where its list
    // begins in `lists`, how long it is).
    void Take(const std::vector<int32_t>& lists, const std::vector<std::array<uint32_t, 3>>& of)
    {
        const auto base = static_cast<uint32_t>(m_list.size());
        m_list.insert(m_list.end(), lists.begin(), lists.end());
        for (const auto& [figure, from, count] : of) {
            m_from[figure] = base + from;
            m_count[figure] = count;
        }
    }
    // The list of figure i, false when it has too many to keep.
    bool Of(int32_t i, std::span<const int32_t>& list) const
    {
        const uint32_t count = m_count[static_cast<size_t>(i)];
        if (count == kMany)
            return false;
        list = {m_list.data() + m_from[static_cast<size_t>(i)], count};
        return true;
    }

private:
    static constexpr uint32_t kMany = UINT32_MAX;  // no list
    std::vector<uint32_t> m_from, m_count;
    std::vector<int32_t> m_list;
};

// What the inside test reads of a figure, one record for each in a row:
// the test runs a million times on a large drawing, and the figure objects
// lie all over memory.
struct Outline {
    const TFigPoint* points;
    size_t count;
};

// Whether outline a lies inside the closed outline b whose box holds a's
// strictly (what the container tree has checked): false for the same
// figure; else by the parity of the crossings of the vertical through a's
// first vertex with b's edges above and below it, on the next vertex while
// the two disagree (the vertex lies on an edge, or the vertical grazes a
// vertex). crossings(p, above, below) adds the edges of b above and below p.
template <typename Crossings>
bool InsideBy(const Outline& a, const Outline& b, Crossings crossings)
{
    if (a.count == b.count && std::equal(a.points, a.points + a.count, b.points))
        return false;
    int below = 0;
    for (const TFigPoint* p = a.points; p != a.points + a.count; ++p) {
        int above = 0;
        below = 0;
        crossings(*p, above, below);
        if ((above % 2) == (below % 2))
            return below % 2 == 1;
    }
    return below % 2 == 1;
}

// The inside test walking every edge of b. Every edge counts over the same
// half-open range [left, right) of x, so a vertex between two edges is
// counted once whichever way the outline runs.
bool InsideOutline(const Outline& a, const Outline& b)
{
    const size_t n = b.count;
    return InsideBy(a, b, [&](const TFigPoint& p, int& above, int& below) {
        for (size_t k = 0; k < n; ++k)
            CountEdgeCrossing(b.points[k], b.points[k + 1 < n ? k + 1 : 0], p, above, below);
    });
}

// The inside test with b's crossings counted through its index, which
// counts exactly as the walk does; work: what the index looked at.
bool InsideIndexed(const Outline& a, const Outline& b, const CrossingIndex& index, int64_t& work)
{
    return InsideBy(a, b, [&](const TFigPoint& p, int& above, int& below) { work += index.Count(p, above, below); });
}

// The inside test through b's index when it has one, else walking every
// edge; the work it took added to `work`.
bool InsideCounted(const Outline& a, const Outline& b, const CrossingIndex* index, int64_t& work)
{
    if (index) {
        ++work;
        return InsideIndexed(a, b, *index, work);
    }
    work += 1 + static_cast<int64_t>(b.count);
    return InsideOutline(a, b);
}
}  // namespace

// What the steps of the containment analysis share. It answers the questions
// of the container tree's walks (the analysis is what knows the depths).
struct PlainPlanner::Containment {
    Containment(PlainPlanner& p, std::vector<std::pair<Box, int32_t>> closed)
        : planner(p), tree(std::move(closed), p.Count(), [&p](int64_t units) { return p.Work(units); }),
          n(p.Count()), container(static_cast<size_t>(n), -1), childCount(static_cast<size_t>(n), 0),
          forest(tree.Order()), first(std::in_place, static_cast<size_t>(n)), large(static_cast<size_t>(n), 0),
          exactWork(64 * static_cast<int64_t>(n)), kept(static_cast<size_t>(n)), walkBudget(p.m_walkBudget)
    {
        outlines.reserve(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i)
            outlines.push_back({p.Fig(i).Points.data(), p.Fig(i).Points.size()});
    }

    // The tree's questions.
    int32_t DepthOf(int32_t x) { return first ? first->DepthOf(x) : forest.Depth(x); }
    bool Inside(int32_t j)
    {
        const Outline& a = outlines[static_cast<size_t>(looking)];
        const Outline& b = outlines[static_cast<size_t>(j)];
        const auto spend = [this](int64_t units) { return planner.Work(units); };
        const CrossingIndex* index =
            b.count >= CrossingIndexes::kIndexedFrom ? crossings.For(j, planner.Fig(j).Points, spend) : nullptr;
        int64_t work = 0;
        const bool in = InsideCounted(a, b, index, work);
        planner.Work(work);
        return in;
    }
    // Whether b is a long outline that has no index (yet).
    bool LongWithoutIndex(int32_t j) const
    {
        return outlines[static_cast<size_t>(j)].count >= CrossingIndexes::kIndexedFrom && !crossings.Built(j);
    }
    // The outline of figure j will be tested soon: its points (its record
    // having been fetched before).
    void Prefetch(int32_t j) const
    {
        const Outline& b = outlines[static_cast<size_t>(j)];
        __builtin_prefetch(b.points);
        __builtin_prefetch(reinterpret_cast<const char*>(b.points) + 64);
    }
    void PrefetchRecord(int32_t j) const { __builtin_prefetch(&outlines[static_cast<size_t>(j)]); }
    bool Unsaturated(int32_t j) const { return childCount[static_cast<size_t>(j)] < kChildCountCap; }
    bool Spend(int64_t units) { return planner.Work(units); }

    // The steps; each answers false when the planning was cancelled.
    bool FirstPass();
    bool FirstContainer(int32_t i, int32_t& c);
    bool KeepFewContainers();
    void KeepFew(std::span<const int32_t> figures, bool mayWait);
    bool FromKeptList(int32_t i, std::span<const int32_t> list, int32_t& c);
    bool FromDeepest(int32_t i, const Box& b, int32_t& c);
    bool FromListOrder(const Box& b, int32_t i, int32_t& c);
    template <typename Take>
    void BoxHolders(const Box& b, int32_t last, Take take);
    void Place(int32_t i, int32_t c);
    void EndFirstPass();
    bool LaterPasses();
    bool DeeperContainer(int32_t i, int32_t& c);
    bool Move(int32_t i, int32_t c);
    void Publish();

    // An attach to container j counts for it.
    void Attach(int32_t j)
    {
        int32_t& k = childCount[static_cast<size_t>(j)];
        if (k < kChildCountCap && ++k == kChildCountCap)
            tree.Saturated(j);
    }
    // Attaches, of the containers in list order that `holds` lets through,
    // each one deeper than `above` and every one before it; the last, or -1.
    template <typename Holds>
    int32_t AttachRecords(std::span<const int32_t> list, int32_t above, Holds holds)
    {
        int32_t last = -1;
        for (int32_t j : list)
            if (const int32_t d = DepthOf(j); d > above && holds(j)) {
                Attach(j);
                last = j;
                above = d;
            }
        return last;
    }
    // The attaches deeper than `above` of the figure of box b, walked back
    // from its deepest container c (the last of them): each one before is the
    // deepest of those listed before it. The walk stops as soon as the
    // containers left all have the highest count, which they would keep.
    template <typename Take>
    void WalkBack(const Box& b, int32_t c, int32_t above, bool& stopped, Take take)
    {
        for (int32_t at = c; at >= 0; at = tree.Deepest(b, at, above, *this, stopped)) {
            take(at);
            if (!tree.AnyUnsaturated(b, at, above, *this, stopped))
                break;
        }
    }

    PlainPlanner& planner;
    ContainerTree tree;
    const int32_t n;
    std::vector<int32_t> container, childCount;
    ContainerForest forest;
    std::optional<HangingDepths> first;  // the depths while the first pass runs
    std::vector<uint8_t> large;  // in a large tree: the container tree lets any depth pass
    int64_t exactWork;           // depths told the container tree exactly, at most
    KeptContainers kept;
    std::vector<Outline> outlines;
    CrossingIndexes crossings;  // of the long outlines that hold many figures
    std::vector<int32_t> waiting, longAsked;  // of KeepFew: figures held by long outlines, and those outlines
    struct FlatBox {
        int32_t minX, minY, maxX, maxY;
    };
    std::vector<FlatBox> boxes;  // of every figure, made on first use
    std::vector<int32_t> held;   // scratch of BoxHolders
    int32_t looking = 0;  // the figure whose containers are looked for
    int64_t walkBudget;   // tree nodes the next walk back may open
    int64_t readInOrder = 0;  // figures read in list order since the last walk back
    bool changed = false;
    std::vector<int32_t> few, records, firstAt, fresh;  // scratch
};

// In the first pass the figures after the one looked at have not been placed
// yet: they are outermost, at depth 0, and one of them can be the container
// only when no figure before it contains it, the first that contains it then.
bool PlainPlanner::Containment::FirstPass()
{
    for (int32_t i = 0; i < n; ++i) {
        if (!planner.Work())
            return false;
        looking = i;
        int32_t c = -1;
        if (!FirstContainer(i, c))
            return false;
        if (c >= 0)
            Place(i, c);
    }
    return true;
}

// The container of figure i in the first pass (-1: none), its attaches
// counted.
bool PlainPlanner::Containment::FirstContainer(int32_t i, int32_t& c)
{
    if (std::span<const int32_t> list; kept.Of(i, list))
        return FromKeptList(i, list, c);
    const Box b = Box::Of(planner.Fig(i));
    bool stopped = false;
    // While walking back keeps running out of its budget, the figures before
    // this one are read in list order at once (now and then a walk is tried
    // again).
    const int64_t floor = std::min<int64_t>(64, planner.m_walkBudget);
    if (walkBudget <= floor && ++readInOrder % 16 != 0) {
        c = -1;
        if (!FromListOrder(b, i, c))
            return false;
        if (c >= 0)
            return true;
    } else {
        c = tree.Deepest(b, i, -1, *this, stopped);
        if (c >= 0)
            return FromDeepest(i, b, c);
        if (stopped)
            return false;
    }
    c = tree.FirstAfter(b, i, *this, stopped);
    if (c >= 0)
        Attach(c);
    return !stopped;
}

// The containers of every figure whose box few figures hold, in list order,
// kept before the passes. They are pure geometry, each figure's its own: on
// the list threads, the figures taken in the container tree's order (figures
// of like boxes together, so the walks share the nodes they open). A long
// outline that holds many figures (the zig-zag connector of a duplicated
// grid holds every copy below its top row) is tested through an index of
// its edges: the figures it may hold wait until the outlines asked about
// often have their indexes, built here on the calling thread.
bool PlainPlanner::Containment::KeepFewContainers()
{
    const std::vector<int32_t>& order = forest.Order();
    KeepFew(order, true);
    if (planner.Cancelled())
        return false;
    if (waiting.empty())
        return true;
    std::sort(longAsked.begin(), longAsked.end());
    for (auto at = longAsked.begin(); at != longAsked.end();) {
        const auto next = std::upper_bound(at, longAsked.end(), *at);
        crossings.For(*at, planner.Fig(*at).Points, [this](int64_t units) { return planner.Work(units); },
                      static_cast<int32_t>(next - at));
        if (planner.Cancelled())
            return false;
        at = next;
    }
    // In the container tree's order again.
    std::sort(waiting.begin(), waiting.end());
    std::vector<int32_t> figures(waiting.size());
    for (size_t k = 0; k < waiting.size(); ++k)
        figures[k] = order[static_cast<size_t>(waiting[k])];
    waiting = {};
    longAsked = {};
    KeepFew(figures, false);
    return !planner.Cancelled();
}

// Keeps the containers of those of `figures` that few figures hold. mayWait:
// a figure a long outline without an index may hold waits (its place in
// `figures` goes to `waiting`, the outlines to `longAsked`); else such an
// outline is walked.
void PlainPlanner::Containment::KeepFew(std::span<const int32_t> figures, bool mayWait)
{
    constexpr size_t kFew = 64;
    std::mutex taking;
    RunInBlocks(
        figures.size(), ThreadsFor(figures.size(), planner.m_listThreads),
        [&] {
            return [&, stack = std::vector<int32_t>(), holders = std::vector<int32_t>(), lists = std::vector<int32_t>(),
                    of = std::vector<std::array<uint32_t, 3>>(), waits = std::vector<int32_t>(),
                    asked = std::vector<int32_t>()](size_t from, size_t to) mutable {
                int64_t work = 0;
                lists.clear();
                of.clear();
                waits.clear();
                asked.clear();
                for (size_t k = from; k < to; ++k) {
                    const int32_t i = figures[k];
                    holders.clear();
                    work += 4 * tree.EachHolder(Box::Of(planner.Fig(i)), stack, [&](int32_t j) {
                        holders.push_back(j);
                        return holders.size() <= kFew;
                    });
                    if (holders.size() > kFew)
                        continue;  // many: the tree is asked each time
                    const auto unindexed = [this](int32_t j) { return LongWithoutIndex(j); };
                    if (mayWait && std::any_of(holders.begin(), holders.end(), unindexed)) {
                        waits.push_back(static_cast<int32_t>(k));
                        std::copy_if(holders.begin(), holders.end(), std::back_inserter(asked), unindexed);
                        continue;
                    }
                    std::sort(holders.begin(), holders.end());
                    const auto begin = static_cast<uint32_t>(lists.size());
                    for (size_t h = 0; h < holders.size(); ++h) {
                        if (h + 2 < holders.size())
                            PrefetchRecord(holders[h + 2]);
                        if (h + 1 < holders.size())
                            Prefetch(holders[h + 1]);
                        const Outline& b = outlines[static_cast<size_t>(holders[h])];
                        const CrossingIndex* index =
                            b.count >= CrossingIndexes::kIndexedFrom ? crossings.Built(holders[h]) : nullptr;
                        if (InsideCounted(outlines[static_cast<size_t>(i)], b, index, work))
                            lists.push_back(holders[h]);
                    }
                    of.push_back({static_cast<uint32_t>(i), begin, static_cast<uint32_t>(lists.size()) - begin});
                }
                const std::lock_guard<std::mutex> lock(taking);
                kept.Take(lists, of);
                waiting.insert(waiting.end(), waits.begin(), waits.end());
                longAsked.insert(longAsked.end(), asked.begin(), asked.end());
                return work;
            };
        },
        [this](int64_t units) { return planner.Work(units); });
}

// A figure with few containers takes them in list order.
bool PlainPlanner::Containment::FromKeptList(int32_t i, std::span<const int32_t> list, int32_t& c)
{
    c = AttachRecords({list.begin(), std::lower_bound(list.begin(), list.end(), i)}, -1, [](int32_t) { return true; });
    if (c < 0) {
        const auto after = std::upper_bound(list.begin(), list.end(), i);
        if (after != list.end()) {
            c = *after;
            Attach(c);
        }
    }
    return true;
}

// Back from the deepest container c while that stays cheap (a nesting listed
// outermost first); else every container before the figure in list order,
// as the pass takes them.
bool PlainPlanner::Containment::FromDeepest(int32_t i, const Box& b, int32_t& c)
{
    bool stopped = false;
    records.clear();
    tree.SetBudget(walkBudget);
    WalkBack(b, c, -1, stopped, [this](int32_t at) { records.push_back(at); });
    const bool exhausted = tree.Exhausted();
    tree.SetBudget(INT64_MAX);
    // Where one figure's walk back was costly, the next one's likely is.
    const int64_t most = planner.m_walkBudget;
    walkBudget = exhausted ? std::max(std::min<int64_t>(64, most), walkBudget / 2) : std::min(most, 2 * walkBudget);
    readInOrder = 0;
    if (exhausted)
        return FromListOrder(b, i, c);
    if (stopped)
        return false;
    for (int32_t j : records)
        Attach(j);
    return true;
}

// The fallback to list order, for containers whose depths follow no order
// (a shuffled nesting): c is the deepest container of figure i, or -1 when
// not looked for (it is then the last found, -1 when none is listed before).
bool PlainPlanner::Containment::FromListOrder(const Box& b, int32_t i, int32_t& c)
{
    // A container is attached to when it is listed before every one as deep
    // or deeper (the deepest, c, is the last; -1 when not known yet: the
    // last found): of the figures whose boxes hold the figure's, each one
    // deeper than every one before it. (Should one of those not hold the
    // figure after all, sort them.)
    bool stopped = false;
    const bool known = c >= 0;
    const int32_t last = known ? c : i - 1;
    const int32_t top = c >= 0 ? DepthOf(c) : INT32_MAX;
    records.clear();
    // Few of the figures up to c hold its box: from the box tree, the first
    // listed at each depth. Else, as in a shuffled nesting where half of them
    // do, one pass over their boxes in list order costs less.
    if (c >= 0 && tree.FewHolders(b, static_cast<size_t>(c) / 8 + 64, few, *this, stopped, c + 1)) {
        firstAt.assign(static_cast<size_t>(top) + 1, INT32_MAX);
        for (int32_t j : few)
            if (const int32_t d = DepthOf(j); d <= top)
                firstAt[static_cast<size_t>(d)] = std::min(firstAt[static_cast<size_t>(d)], j);
        for (int32_t d = top, before = INT32_MAX; d >= 0; --d)
            if (const int32_t j = firstAt[static_cast<size_t>(d)]; j < before) {
                records.push_back(j);
                before = j;
            }
    } else if (stopped) {
        return false;
    } else {
        int32_t deepest = -1;
        BoxHolders(b, last, [&](int32_t j) {
            if (const int32_t d = DepthOf(j); d <= top && d > deepest) {
                records.push_back(j);
                deepest = d;
            }
            return deepest < top;  // none can come after the deepest
        });
        few.clear();  // collected only if needed
    }
    bool sorted = true;
    for (size_t k = 0; k < records.size() && sorted; ++k)
        sorted = Inside(records[k]);
    if (sorted) {
        for (int32_t j : records)
            Attach(j);
        if (!known && !records.empty())
            c = records.back();  // read in list order: the deepest last
    } else {
        if (few.empty())
            BoxHolders(b, last, [this](int32_t j) {
                few.push_back(j);
                return true;
            });
        std::sort(few.begin(), few.end());
        c = AttachRecords(few, -1, [this](int32_t j) { return Inside(j); });
    }
    return !planner.Cancelled();
}

// Calls take(j), in list order, for every figure j up to `last` whose box
// holds box b strictly (as the inside test asks), from the boxes in a row,
// until take answers false.
template <typename Take>
void PlainPlanner::Containment::BoxHolders(const Box& b, int32_t last, Take take)
{
    if (boxes.empty()) {
        boxes.reserve(static_cast<size_t>(n));
        for (int32_t j = 0; j < n; ++j) {
            const tfigura& f = planner.Fig(j);
            // An open figure holds nothing.
            boxes.push_back(f.IsOpen ? FlatBox{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN} : FlatBox{f.MinX, f.MinY, f.MaxX, f.MaxY});
        }
    }
    // The holders are noted without a branch (about every other figure
    // holds, in no order), then handed over.
    held.resize(static_cast<size_t>(last) + 1);
    size_t count = 0;
    for (int32_t j = 0; j <= last; ++j) {
        const FlatBox& o = boxes[static_cast<size_t>(j)];
        held[count] = j;
        count += static_cast<size_t>((o.minX < b.minX) & (b.maxX < o.maxX) & (o.minY < b.minY) & (b.maxY < o.maxY));
    }
    for (size_t k = 0; k < count && take(held[k]); ++k) {
    }
    planner.Work(1 + last / 16);
}

// Figure i goes below c. The trees tell the container tree their new depths
// while that work stays within a few times the figures; after that a large
// tree no longer does (the nodes over it let any depth pass until the pass is
// over), so a long chain listed innermost first costs no more.
void PlainPlanner::Containment::Place(int32_t i, int32_t c)
{
    constexpr size_t kSmallTree = 16;
    constexpr int32_t kAnyDepth = INT32_MAX;
    container[static_cast<size_t>(i)] = c;
    forest.Link(i, c);
    first->Hang(i, c);
    fresh.clear();
    forest.Walk(i, [this](int32_t x) {
        if (large[static_cast<size_t>(x)])
            return false;  // and so is everything below it
        fresh.push_back(x);
        return true;
    });
    const bool becomesLarge = large[static_cast<size_t>(c)] || (fresh.size() > kSmallTree && exactWork <= 0);
    exactWork -= static_cast<int64_t>(fresh.size());
    for (int32_t x : fresh) {
        large[static_cast<size_t>(x)] = becomesLarge;
        tree.Raise(x, becomesLarge ? kAnyDepth : DepthOf(x));
    }
    planner.Work(static_cast<int64_t>(fresh.size()));
    changed = true;
}

// Every depth known exactly: the union-find goes.
void PlainPlanner::Containment::EndFirstPass()
{
    for (int32_t x = 0; x < n; ++x)
        forest.Depth(x) = first->DepthOf(x);
    first.reset();
    tree.SetDepths(forest.Depths());
}

// The later passes: a figure moves only when a container of it is now
// deeper than the one it has; its tree goes deeper with it.
bool PlainPlanner::Containment::LaterPasses()
{
    while (changed) {
        changed = false;
        for (int32_t i = 0; i < n; ++i) {
            if (!planner.Work())
                return false;
            if (container[static_cast<size_t>(i)] < 0)
                continue;  // nothing contains it
            int32_t c = -1;
            if (!DeeperContainer(i, c))
                return false;
            if (c >= 0 && !Move(i, c))
                return false;
        }
    }
    return true;
}

// The deepest container of figure i deeper than the one it has (-1: none),
// its attaches counted.
bool PlainPlanner::Containment::DeeperContainer(int32_t i, int32_t& c)
{
    looking = i;
    const int32_t above = forest.Depth(container[static_cast<size_t>(i)]);
    if (std::span<const int32_t> list; kept.Of(i, list)) {
        c = AttachRecords(list, above, [](int32_t) { return true; });
        return true;
    }
    const Box b = Box::Of(planner.Fig(i));
    bool stopped = false;
    c = tree.Deepest(b, n, above, *this, stopped);
    if (c >= 0)
        WalkBack(b, c, above, stopped, [this](int32_t at) { Attach(at); });
    return !stopped;
}

// Figure i moves below c, and its tree as deep as it goes.
bool PlainPlanner::Containment::Move(int32_t i, int32_t c)
{
    forest.Unlink(i);
    forest.Link(i, c);
    container[static_cast<size_t>(i)] = c;
    const int32_t delta = forest.Depth(c) + 1 - forest.Depth(i);
    int64_t moved = 0;
    tree.RaiseAll([&](auto note) { moved = forest.Deepen(i, delta, note); });
    changed = true;
    return planner.Work(moved);
}

// The figures take what the passes found; the trees the passes kept are the
// children of each container.
void PlainPlanner::Containment::Publish()
{
    int32_t deepest = 0;
    PlannerEngines& e = EnginesOf(planner.m_engines);
    e.children = forest.Children();
    for (int32_t i = 0; i < n; ++i) {
        tfigura& f = planner.Fig(i);
        f.Depth = forest.Depth(i);
        f.Container = container[static_cast<size_t>(i)];
        f.ChildCount = childCount[static_cast<size_t>(i)];
        deepest = std::max(deepest, f.Depth);
    }
    // The deepest level ever reached: depths only grow.
    if (deepest > 0)
        planner.m_job.MaxDepth = std::max(planner.m_job.MaxDepth, deepest);
}

// Containment. The passes run as over every pair of figures, but a figure
// looks only at the containers that can change it: of its containers taken in
// list order it is attached to every one deeper than the one it has (each
// such attach counts for that container), and ends with the first of the
// deepest. So the last of those attaches is the deepest container, the one
// before it the deepest of those listed before, and so on back. Where walking
// back opens more tree nodes than a budget (containers whose depths follow no
// order, as in a shuffled nesting), the first pass takes the figure's
// containers listed before it in list order.
void PlainPlanner::co_w_czym()
{
    for (auto& f : F()) {
        f->Depth = 0;
        f->Container = -1;
        f->ChildCount = 0;
    }
    std::vector<std::pair<Box, int32_t>> closed;
    for (int32_t j = 0; j < Count(); ++j)
        if (!Fig(j).IsOpen)
            closed.push_back({Box::Of(Fig(j)), j});
    Containment analysis(*this, std::move(closed));
    if (Cancelled() || !analysis.KeepFewContainers() || !analysis.FirstPass())
        return;
    analysis.EndFirstPass();
    if (analysis.LaterPasses())
        analysis.Publish();
}
