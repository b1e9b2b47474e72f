// The planner's searches answered through indexes: the answers are the ones
// the plain scans over every pair would give, without scanning every pair.
#include "job/Blocks.h"
#include "job/Geometry.h"
#include "job/Job.h"
#include "job/Planner.h"
#include "job/Spatial.h"
#include "job/planner/CentreTree.h"
#include "job/planner/PlannerEngines.h"
#include "job/planner/SearchEngine.h"

#include <algorithm>
#include <functional>

PlainPlanner::PlainPlanner(TJob& job, int mode, bool addFrame)
    : m_job(job), m_figures(&job.FigureList), m_mode(mode), m_addFrame(addFrame)
{
}

PlainPlanner::~PlainPlanner() = default;

void PlainPlanner::ResetEngines() { m_engines.reset(); }

// The 22 figures of smallest key for each figure r, the key being the rounded
// distance of the centres plus 500000000 for a shallower figure and as much
// again for a child of r; ties keep list order. The children of r are taken
// from their list, the others from one tree of centres: first those at r's
// depth or deeper, and the shallower ones only when those leave room. Each
// list stands alone, so they are made in the tree's order, near figures one
// after the other.
void PlainPlanner::BuildNearestLists()
{
    constexpr size_t kListSize = 22;
    constexpr int64_t kPenalty = 500000000;
    const int32_t n = Count();
    std::vector<CentreTree::Item> items;
    items.reserve(static_cast<size_t>(n));
    std::vector<std::vector<int32_t>> childrenOf(static_cast<size_t>(n));
    for (int32_t s = 0; s < n; ++s) {
        const tfigura& f = Fig(s);
        items.push_back({f.CentreX, f.CentreY, s, f.Depth, f.Container});
        if (f.Container >= 0 && f.Container < n)
            childrenOf[static_cast<size_t>(f.Container)].push_back(s);
        if (!Work())
            return;
    }
    const CentreTree tree(std::move(items), [this](int64_t units) { return Work(units); });
    if (Cancelled())
        return;
    using Entries = std::vector<std::pair<int64_t, int32_t>>;  // (key, s)

    // Each figure's list is its own: the lists are built in blocks of the
    // tree's order, where a figure lies close to the one before it.
    const std::vector<CentreTree::Item>& order = tree.Items();
    auto makeBody = [&] {
        return [&, query = CentreTree::Query(tree), entries = Entries(), found = Entries(),
                previous = Entries()](size_t from, size_t to) mutable {
            previous.clear();
            int64_t work = 0;
            for (size_t at = from; at < to; ++at) {
                const int32_t r = order[at].id;
                tfigura& fr = Fig(r);
                entries.clear();
                for (int32_t s : childrenOf[static_cast<size_t>(r)]) {
                    const tfigura& f = Fig(s);
                    int64_t k = CentreTree::Rounded(fr.CentreX, fr.CentreY, f.CentreX, f.CentreY) + kPenalty;
                    if (f.Depth < fr.Depth)
                        k += kPenalty;
                    entries.push_back({k, s});
                }
                int64_t visited = 0;
                // 22 figures as deep as r, all nearer than any penalty
                // reaches, leave no place to a shallower figure or a child.
                // The list of the figure before is a good first guess.
                tree.NearestRanked(query, fr.CentreX, fr.CentreY, kListSize, {fr.Depth, INT32_MAX, r}, found, visited,
                                   previous);
                previous = found;
                entries.insert(entries.end(), found.begin(), found.end());
                if (found.size() < kListSize || found.back().first >= kPenalty) {
                    tree.NearestRanked(query, fr.CentreX, fr.CentreY, kListSize, {INT32_MIN, fr.Depth - 1, r}, found,
                                       visited);
                    for (const auto& [d, s] : found)
                        entries.push_back({d + kPenalty, s});
                }
                const auto last = entries.size() > kListSize ? entries.begin() + kListSize : entries.end();
                std::partial_sort(entries.begin(), last, entries.end());
                fr.Nearest.fill(-1);
                for (size_t i = 0; i < entries.size() && i < kListSize; ++i)
                    fr.Nearest[i] = entries[i].second;
                work += 1 + visited + static_cast<int64_t>(entries.size());
            }
            return work;
        };
    };
    RunInBlocks(order.size(), ThreadsFor(order.size(), m_listThreads), makeBody, [this](int64_t units) { return Work(units); });
}

// What every engine asks of the planner.
struct SearchView {
    const SearchEngine::Figures* figures;
    const std::vector<uint8_t>* connected;
    std::function<bool(int64_t)> work;
    const std::vector<int32_t>& log;
    int32_t count;
};

namespace {
// The searches' record of every figure, made for the figures added since
// last asked (each figure's on its own, in blocks on the list threads). The
// vertex kinds are set before any search runs, and a figure added later
// keeps its own.
const std::vector<SearchFigure>& SearchTable(PlannerEngines& e, const SearchView& v, int threads)
{
    std::vector<SearchFigure>& table = e.table;
    const size_t from = table.size(), count = static_cast<size_t>(v.count);
    if (from >= count)
        return table;
    table.resize(count);
    auto rows = [&](size_t begin, size_t end) {
        for (size_t i = from + begin; i < from + end; ++i) {
            const tfigura& f = *(*v.figures)[i];
            // The lightest weight factor (tenths) any vertex of the
            // figure can give a pair: its smallest kind among the
            // vertices that may be entered, and 10 (no weighting)
            // for the others.
            int32_t k = 10;
            bool small = true;
            for (const TFigVertexInfo& vi : f.VertexInfo) {
                k = std::min(k, vi.EntryAllowed ? std::max(0, vi.Kind) : 10);
                small = small && vi.Kind >= 0 && vi.Kind <= 10;
            }
            table[i] = {f.Points.data(),
                        f.VertexInfo.data(),
                        f.MinX,
                        f.MinY,
                        f.MaxX,
                        f.MaxY,
                        k,
                        static_cast<int32_t>(f.Points.size()),
                        PlainPlanner::Stride(f.Points.size()),
                        f.Depth,
                        f.Container,
                        small,
                        f.IsOpen != 0};
        }
        return static_cast<int64_t>(end - begin);
    };
    // The connectors a container's search adds come one at a time.
    if (count - from < 256)
        v.work(rows(0, count - from));
    else
        RunInBlocks(count - from, ThreadsFor((count - from) / 8, threads), [&] { return rows; }, v.work);
    return table;
}

// The search among the figures of one container: its children to enter, the
// container and its children already entered as partners. One engine serves
// the calls for one container and kind in a row, and then the next.
SearchEngine& ContainerEngine(PlannerEngines& e, SearchKind kind, int32_t c, const SearchView& v, int threads,
                              std::function<bool(int32_t, int32_t)> allowed)
{
    if (e.engineContainer != c || e.engineKind != kind) {
        const std::vector<int32_t>& kids = e.children[static_cast<size_t>(c)];
        const SearchEngine::Figures* figures = v.figures;
        auto fig = [figures](int32_t i) -> const tfigura& { return *(*figures)[static_cast<size_t>(i)]; };
        std::vector<int32_t>& ys = e.partners;
        ys.assign(1, c);
        for (int32_t k : kids)  // the start figure left its container
            if ((*v.connected)[static_cast<size_t>(k)] && fig(k).IsFigure && fig(k).Container == c)
                ys.push_back(k);
        SearchEngine::Hooks hooks{figures, &SearchTable(e, v, threads), v.connected, std::move(allowed),
                                  [fig, c](int32_t y) { return fig(y).IsFigure && fig(y).Container == c; }, v.work};
        e.containerEngine.Reset(kind, false, kids, false, ys, std::move(hooks), v.log);
        e.engineContainer = c;
        e.engineKind = kind;
    }
    return e.containerEngine;
}

// The searches over the whole job: every figure may be entered, every
// connected figure is a partner. The engine is built on first use and kept.
SearchEngine& WholeJobEngine(PlannerEngines& e, std::unique_ptr<SearchEngine>& engine, SearchKind kind,
                             const SearchView& v, int threads, std::function<bool(int32_t, int32_t)> allowed)
{
    if (!engine) {
        const SearchEngine::Figures* figures = v.figures;
        auto fig = [figures](int32_t i) -> const tfigura& { return *(*figures)[static_cast<size_t>(i)]; };
        std::vector<int32_t> ys, all(static_cast<size_t>(v.count));
        for (int32_t i = 0; i < v.count; ++i) {
            all[static_cast<size_t>(i)] = i;
            if ((*v.connected)[static_cast<size_t>(i)] && fig(i).IsFigure)
                ys.push_back(i);
        }
        SearchEngine::Hooks hooks{figures, &SearchTable(e, v, threads), v.connected, std::move(allowed),
                                  [fig](int32_t y) { return fig(y).IsFigure != 0; }, v.work};
        engine = std::make_unique<SearchEngine>();
        engine->Reset(kind, true, all, true, ys, std::move(hooks), v.log);
    }
    return *engine;
}
}  // namespace

SearchView PlainPlanner::View()
{
    return {&F(), &m_connected, [this](int64_t units) { return Work(units); }, ConnectionLog(), Count()};
}

// The start's connector: every vertex of every figure still to be entered
// and less than two deep, weighed against the start's vertex nearest the
// corner. Once the vertex kinds are set, the figures are weighed nearest
// first by the bound their box and lightest weight give, until every one
// left weighs more than the best found (the best being the first of the
// least weight in the scan order, X and then its vertex).
PlainPlanner::Pair PlainPlanner::SearchStart()
{
    const int32_t s = StartFigure();
    const int32_t vs = NearestVertexToCorner(s);
    const TFigPoint ps = Fig(s).Points[static_cast<size_t>(vs)];
    const TFigVertexInfo is = Fig(s).VertexInfo[static_cast<size_t>(vs)];
    Pair best;
    auto weigh = [&](int32_t x) {
        const tfigura& f = Fig(x);
        for (size_t k = 0; k < f.Points.size(); ++k)
            best = std::min(best, Pair{Weighted(DistanceSqr(f.Points[k], ps), f.VertexInfo[k], is), x, s, static_cast<int32_t>(k), vs});
        return Work(1 + static_cast<int64_t>(f.Points.size()));
    };
    if (!m_entriesMarked || is.Kind < 0) {
        for (int32_t x = 0; x < Count(); ++x)
            if (!Connected(x) && Fig(x).Depth < 2 && !weigh(x))
                return {};
        return best;
    }
    const std::vector<SearchFigure>& table = SearchTable(EnginesOf(m_engines), View(), m_listThreads);
    std::vector<std::pair<int64_t, int32_t>> bounds;  // a heap, the least bound on top
    for (int32_t x = 0; x < Count(); ++x) {
        const SearchFigure& r = table[static_cast<size_t>(x)];
        if (m_connected[static_cast<size_t>(x)] || r.depth >= 2)
            continue;
        const TFigPoint nearest{std::clamp(ps.x, r.minX, r.maxX), std::clamp(ps.y, r.minY, r.maxY)};
        // Weights grow with the distance and the factors: so only while
        // every kind lies within 0 to 10.
        const int64_t bound = r.smallKinds ? WeightedBy(MulSat, DistanceSqr(nearest, ps), r.minKind, true, is.Kind, is.EntryAllowed != 0)
                                           : INT64_MIN;
        bounds.push_back({bound, x});
    }
    if (!Work(Count()))
        return {};
    std::make_heap(bounds.begin(), bounds.end(), std::greater<>());
    while (!bounds.empty() && bounds.front().first <= best.w) {
        const int32_t x = bounds.front().second;
        std::pop_heap(bounds.begin(), bounds.end(), std::greater<>());
        bounds.pop_back();
        if (!weigh(x))
            return {};
    }
    return best;
}

PlainPlanner::Pair PlainPlanner::SearchChildren(int32_t c)
{
    return ContainerEngine(EnginesOf(m_engines), SearchKind::Children, c, View(), m_listThreads,
                           [](int32_t, int32_t) { return true; })
        .Best();
}
PlainPlanner::Pair PlainPlanner::SearchChildrenNearest(int32_t c)
{
    return ContainerEngine(EnginesOf(m_engines), SearchKind::ChildrenNearest, c, View(), m_listThreads,
                           [this](int32_t x, int32_t y) { return InNearest(x, y) || Fig(x).IsOpen || Fig(y).IsOpen; })
        .Best();
}

// Read from the searches' rows: the figure objects lie all over memory.
bool PlainPlanner::YAllowedByAny(int32_t xi, int32_t yi) const
{
    const std::vector<SearchFigure>& table = m_engines->table;
    const SearchFigure& x = table[static_cast<size_t>(xi)];
    const SearchFigure& y = table[static_cast<size_t>(yi)];
    if (y.depth > x.depth)
        return false;
    if (yi == StartFigure() && Fig(yi).Closed)
        return false;
    return !(y.depth > 1 && y.depth == x.depth && y.container != x.container);
}

PlainPlanner::Pair PlainPlanner::SearchNearest()
{
    PlannerEngines& e = EnginesOf(m_engines);
    return WholeJobEngine(e, e.nearest, SearchKind::Nearest, View(), m_listThreads,
                          [this](int32_t x, int32_t y) {
                              return YAllowedByAny(x, y) && (InNearest(x, y) || Fig(x).IsOpen || Fig(y).IsOpen);
                          })
        .Best();
}

PlainPlanner::Pair PlainPlanner::SearchAny()
{
    PlannerEngines& e = EnginesOf(m_engines);
    return WholeJobEngine(e, e.any, SearchKind::Any, View(), m_listThreads, [this](int32_t x, int32_t y) { return YAllowedByAny(x, y); })
        .Best();
}
