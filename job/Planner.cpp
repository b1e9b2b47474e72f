/*
 * Joins the job's figures into one tree that the cutter can follow: each figure records the figure
 * it hangs from (ConnParent), the vertex there (ConnParentVertex) and where it is entered
 * (EntryVertex). Run clears any earlier plan, works out the turn at every vertex and which figure
 * lies in which, picks a start figure, links figures that touch, marks where figures may be
 * entered and then adds straight two-point connectors, containers deepest first, then between the
 * outer figures. Connectors, the frame and the corner stub are appended to the job's FigureList
 * itself, so the list grows while planning. Append and SetConnected keep m_connected,
 * m_connectedCount and m_log in step with each figure's NotConnected flag. Work and Report count
 * the work done and ask the progress whether to go on; every stage checks Cancelled before the
 * next.
 */
#include "job/Planner.h"

#include "app/MathUtil.h"
#include "job/Blocks.h"
#include "job/Geometry.h"
#include "job/Job.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
// A closed figure's vertex that turns by less than this is marked as no place to enter.
constexpr double kSmoothAngle = 0.6283185307179586;  // pi / 5: 36 degrees
// The frame is drawn this many steps outside the job's bounds on every side.
constexpr int32_t kFrameMargin = 400;                 // 10 mm outside the job

TFigVertexInfo Info(double angle, int32_t kind, uint8_t allowed) { return {angle, kind, allowed}; }
}  // namespace

int32_t PlainPlanner::StartFigure() const { return m_job.StartFigure; }

// Threads for work on every vertex: a thread for every few ten thousand
// vertices at most, as starting one costs as much as that work.
size_t PlainPlanner::VertexThreads() const
{
    // A sixteenth of the vertex count is what ThreadsFor gets: 1.6 million vertices pass 100000.
    size_t vertices = 0;
    for (const auto& f : F())
        vertices += f->Points.size();
    return ThreadsFor(vertices / 16, m_listThreads);
}

int64_t PlainPlanner::Weighted(int64_t d2, const TFigVertexInfo& vx, const TFigVertexInfo& vy)
{
    return WeightedBy(MulSat, d2, vx.Kind, vx.EntryAllowed != 0, vy.Kind, vy.EntryAllowed != 0);
}

int64_t PlainPlanner::Halved(int64_t d2) { return HalvedBy(MulSat, d2); }

// Rounds (vertexCount - 1) / 250 and keeps it at least 1: 1001 vertices give 4, 100 vertices give
// 1.
int32_t PlainPlanner::Stride(size_t vertexCount)
{
    const double s = RoundEven((static_cast<double>(vertexCount) - 1) / 250.0);
    return std::max(1, static_cast<int32_t>(s));
}

// The count and the log change only when the state really changes, so marking a connected figure
// connected again adds nothing; the log holds figures in the order they were connected.
void PlainPlanner::SetConnected(int32_t i, bool connected)
{
    tfigura& f = Fig(i);
    const bool was = f.NotConnected == 0;
    f.NotConnected = connected ? 0 : 1;
    m_connected[static_cast<size_t>(i)] = connected ? 1 : 0;
    if (was == connected)
        return;
    m_connectedCount += connected ? 1 : -1;
    if (connected)
        m_log.push_back(i);
}

// The figure's NotConnected flag decides whether it counts as connected from the start; its Index
// is set to the place it takes at the end of the list.
int32_t PlainPlanner::Append(std::unique_ptr<tfigura> f)
{
    const bool connected = f->NotConnected == 0;
    f->Index = Count();
    F().push_back(std::move(f));
    m_connected.push_back(connected ? 1 : 0);
    const int32_t index = Count() - 1;
    if (connected) {
        ++m_connectedCount;
        m_log.push_back(index);
    }
    return index;
}

// A new plan starts from the drawing alone: what an earlier plan added goes,
// and every link is undone, so planning again gives the first plan's result.
void PlainPlanner::RemovePreviousPlan()
{
    // Figures with Origin 1 (the frame) and Origin 3 (connectors and the corner stub) were added
    // by a plan, so only the drawing's figures remain.
    std::erase_if(F(), [](const std::unique_ptr<tfigura>& f) { return f->Origin == 1 || f->Origin == 3; });
    for (auto& f : F()) {
        f->NotConnected = 1;
        f->ConnParent = 0;
        f->ConnParentVertex = 0;
        f->EntryVertex = 0;
        f->Active = 0;
        f->Nearest.fill(-1);
    }
    // A frame of the earlier plan made the job larger: back to the drawing's bounds.
    if (m_job.FrameAdded || m_job.StartOutline) {
        // Ustaw_PPiPK also renumbers the figures left after the erase.
        m_job.Ustaw_PPiPK();
        if (!F().empty()) {
            m_job.JobWidth = static_cast<int32_t>(std::min<int64_t>(2147483647, static_cast<int64_t>(m_job.JobMaxX) - m_job.JobMinX));
            m_job.JobHeight = static_cast<int32_t>(std::min<int64_t>(2147483647, static_cast<int64_t>(m_job.JobMaxY) - m_job.JobMinY));
        }
    }
    m_job.MaxDepth = 0;
    m_job.PathPlanned = 0;
    m_connectedCount = 0;
    // No figure counts as connected after this, matching NotConnected 1 on every figure.
    m_connected.assign(F().size(), 0);
    m_log.clear();
}

void PlainPlanner::SizeVertexInfo(tfigura& f)
{
    f.VertexInfo.clear();
    // At least two records, the same number FillVertexAngles assigns for figures of fewer than
    // three points.
    f.VertexInfo.reserve(f.Points.size() < 3 ? 2 : f.Points.size());
}

void PlainPlanner::FillVertexAngles(tfigura& f)
{
    const std::vector<TFigPoint>& p = f.Points;
    const size_t n = p.size();
    // Every vertex starts at a right angle with kind 0 and no entry; figures under three points
    // keep just that.
    f.VertexInfo.assign(n < 3 ? 2 : n, Info(std::numbers::pi / 2, 0, 0));  // within the room made
    if (n < 3)
        return;
    if (f.Closed)
        f.VertexInfo.front().Angle = TurnAngle(p[n - 2], p[0], p[1]);
    for (size_t k = 1; k + 1 < n; ++k)
        f.VertexInfo[k].Angle = TurnAngle(p[k - 1], p[k], p[k + 1]);
    if (f.Closed)
        f.VertexInfo.back().Angle = TurnAngle(p[n - 2], p[n - 1], p[1]);
}

void PlainPlanner::AddDepthToAll(int32_t d)
{
    for (auto& f : F())
        f->Depth += d;
}

// Distances are rounded before comparing, and a tie keeps the earlier vertex. A figure with no
// point nearer than 2000000000 steps, or no points, gives vertex 0.
int32_t PlainPlanner::NearestVertexToCorner(int32_t fi) const
{
    const tfigura& f = Fig(fi);
    const TFigPoint corner{m_job.JobMinX, m_job.JobMinY};
    int64_t best = 2000000000;
    int32_t vertex = 0;
    for (size_t k = 0; k < f.Points.size(); ++k) {
        const int64_t d = RoundToInt64Sat(Distance(f.Points[k], corner));
        if (d < best) {
            best = d;
            vertex = static_cast<int32_t>(k);
        }
    }
    return vertex;
}

// An open figure can lead in when one of its ends touches no other figure while some other vertex
// does; the free end becomes its entry. With four points, vertex 0 free and vertex 2 near another
// figure, the entry is 0. If vertex 0 is near another figure, the last vertex must be free and any
// of vertices 0 to n-2 near.
bool PlainPlanner::IsStartCandidate(int32_t fi)
{
    tfigura& f = Fig(fi);
    const int32_t n = static_cast<int32_t>(f.Points.size());
    auto anyNear = [&](int32_t from, int32_t to) {
        for (int32_t v = from; v <= to; ++v)
            if (VertexNearOtherFigure(v, fi))
                return true;
        return false;
    };
    if (!VertexNearOtherFigure(0, fi) && anyNear(1, n - 1)) {
        f.EntryVertex = 0;
        return true;
    }
    if (VertexNearOtherFigure(n - 1, fi))
        return false;
    if (anyNear(0, n - 2)) {
        f.EntryVertex = n - 1;
        return true;
    }
    return false;
}

void PlainPlanner::AddJobFrame()
{
    // Clamp32 keeps the frame within 32-bit range when the job lies near its ends.
    const int32_t x0 = Clamp32(static_cast<int64_t>(m_job.JobMinX) - kFrameMargin);
    const int32_t y0 = Clamp32(static_cast<int64_t>(m_job.JobMinY) - kFrameMargin);
    const int32_t x1 = Clamp32(static_cast<int64_t>(m_job.JobMaxX) + kFrameMargin);
    const int32_t y1 = Clamp32(static_cast<int64_t>(m_job.JobMaxY) + kFrameMargin);
    auto f = std::make_unique<tfigura>();
    f->Points = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
    f->Origin = 1;
    f->Closed = 1;
    f->MinX = x0;
    f->MinY = y0;
    f->MaxX = x1;
    f->MaxY = y1;
    f->Width = Clamp32(static_cast<int64_t>(x1) - x0);
    f->Height = Clamp32(static_cast<int64_t>(y1) - y0);
    // The job's bounds grow to the frame's, so the frame becomes the outermost figure.
    m_job.JobMinX = x0;
    m_job.JobMinY = y0;
    m_job.JobMaxX = x1;
    m_job.JobMaxY = y1;
    f->CentreX = static_cast<int32_t>((static_cast<int64_t>(x0) + x1) / 2);
    f->CentreY = static_cast<int32_t>((static_cast<int64_t>(y0) + y1) / 2);
    f->Container = f->ConnParent = f->ConnParentVertex = f->EntryVertex = -1;
    f->NotConnected = 0;
    f->Depth = 0;
    f->Perimeter = static_cast<int32_t>(std::min<int64_t>(2147483647, 2 * (static_cast<int64_t>(f->Width) + f->Height)));
    f->IdxMinX = f->IdxMinY = 0;
    // Vertex 2 is the corner (x1, y1), which holds both maxima.
    f->IdxMaxX = f->IdxMaxY = 2;
    // Kind 6 with entry not allowed at every vertex of the frame.
    f->VertexInfo.assign(5, Info(std::numbers::pi / 2, 6, 0));
    // The frame is the start figure and counts as connected from the moment it is added.
    m_job.StartFigure = Append(std::move(f));
    m_job.FrameAdded = 1;
}

// A two-point figure of zero length at the job's lower-left corner, used as the start when no
// frame is drawn; both its vertices allow entry.
void PlainPlanner::AddCornerStub()
{
    const TFigPoint corner{m_job.JobMinX, m_job.JobMinY};
    auto f = std::make_unique<tfigura>();
    f->Points = {corner, corner};
    f->Origin = 3;
    f->Closed = 0;
    f->MinX = f->MaxX = corner.x;
    f->MinY = f->MaxY = corner.y;
    f->Container = f->ConnParent = f->ConnParentVertex = f->EntryVertex = -1;
    f->NotConnected = 0;
    f->Depth = 0;
    f->Perimeter = 60;
    f->IdxMinX = f->IdxMinY = 0;
    f->IdxMaxX = f->IdxMaxY = 1;
    f->VertexInfo.assign(2, Info(std::numbers::pi / 2, 6, 1));
    m_job.StartFigure = Append(std::move(f));
    m_job.FrameAdded = 0;
}

// Each figure's vertices are its own: work on them goes in blocks on the
// list threads, counted by the vertices.
void PlainPlanner::EachFigureOnVertexThreads(void (*each)(tfigura&))
{
    RunInBlocks(
        F().size(), VertexThreads(),
        [this, each] {
            // The outer lambda is a factory: RunInBlocks gets a fresh worker for each block of
            // figures from it. Each figure counts as one plus its points, so figures with no
            // points still count as work.
            return [this, each](size_t from, size_t to) {
                int64_t work = 0;
                for (size_t i = from; i < to; ++i) {
                    each(*F()[i]);
                    work += 1 + static_cast<int64_t>(F()[i]->Points.size());
                }
                return work;
            };
        },
        [this](int64_t units) { return Work(units); });
}

void PlainPlanner::MarkEntryVertices()
{
    EachFigureOnVertexThreads(&PlainPlanner::MarkFigureEntryVertices);
}

// Closed figures lose entry at smooth vertices, but each extreme vertex in x or y gets it back
// (kinds 8 and 9) if it had none. Open figures allow entry everywhere with kind 5.
void PlainPlanner::MarkFigureEntryVertices(tfigura& f)
{
    for (TFigVertexInfo& v : f.VertexInfo) {
        if (std::fabs(v.Angle) < kSmoothAngle && f.Closed) {
            v.EntryAllowed = 0;
            v.Kind = 10;
        } else {
            v.EntryAllowed = 1;
            // Figures two or more levels deep get kind 5, the others kind 6.
            v.Kind = f.Depth >= 2 ? 5 : 6;
        }
    }
    const std::pair<int32_t, int32_t> extremes[] = {{f.IdxMinY, 8}, {f.IdxMaxY, 8}, {f.IdxMinX, 9}, {f.IdxMaxX, 9}};
    for (const auto& [index, kind] : extremes) {
        if (index < 0 || static_cast<size_t>(index) >= f.VertexInfo.size())
            continue;
        TFigVertexInfo& v = f.VertexInfo[static_cast<size_t>(index)];
        if (!v.EntryAllowed) {
            v.EntryAllowed = 1;
            v.Kind = kind;
        }
    }
    if (!f.Closed)
        for (TFigVertexInfo& v : f.VertexInfo) {
            v.EntryAllowed = 1;
            v.Kind = 5;
        }
    const size_t n = f.VertexInfo.size();
    if (f.Points.size() <= 20)
        return;
    // Figures of more than 20 points also regain entry at every step-th vertex, about twelve
    // spread over the figure: with 100 records step is 9, reopening vertices 0, 9, ... 99 where
    // entry was barred.
    const size_t step = n / 12 + 1;
    for (size_t k = 0; k < n; k += step)
        if (!f.VertexInfo[k].EntryAllowed) {
            f.VertexInfo[k].EntryAllowed = 1;
            f.VertexInfo[k].Kind = 10;
        }
}

// Walks down the containment from k: each figure whose Container is k gets k's depth plus one, and
// MaxDepth follows the deepest reached. Each level scans the whole list.
void PlainPlanner::PropagateDepth(int32_t k)
{
    for (int32_t m = 0; m < Count(); ++m) {
        tfigura& f = Fig(m);
        if (f.Container != k)
            continue;
        f.Depth = Fig(k).Depth + 1;
        m_job.MaxDepth = std::max(m_job.MaxDepth, f.Depth);
        PropagateDepth(m);
    }
    m_job.MaxDepth = std::max(m_job.MaxDepth, Fig(k).Depth);
}

// Compares vertices from the last ones backward and takes the first pair within PointTolerance on
// both axes. When one figure has Origin 3, its vertex is moved onto the other's so the two meet
// exactly.
bool PlainPlanner::FindTouchingVertices(int32_t ai, int32_t bi, int32_t& va, int32_t& vb)
{
    if (ai == bi)
        return false;
    tfigura& a = Fig(ai);
    tfigura& b = Fig(bi);
    for (int32_t i = static_cast<int32_t>(a.Points.size()) - 1; i >= 0; --i) {
        for (int32_t j = static_cast<int32_t>(b.Points.size()) - 1; j >= 0; --j) {
            const TFigPoint& p = a.Points[static_cast<size_t>(i)];
            const TFigPoint& q = b.Points[static_cast<size_t>(j)];
            if (std::llabs(static_cast<int64_t>(p.x) - q.x) <= PointTolerance &&
                std::llabs(static_cast<int64_t>(p.y) - q.y) <= PointTolerance) {
                va = i;
                vb = j;
                if (a.Origin == 3)
                    a.Points[static_cast<size_t>(i)] = q;
                else if (b.Origin == 3)
                    b.Points[static_cast<size_t>(j)] = p;
                return true;
            }
        }
    }
    return false;
}

// The child hangs from vertex vp of the parent, is entered at vc and counts as connected.
void PlainPlanner::LinkTouching(int32_t parent, int32_t vp, int32_t child, int32_t vc)
{
    tfigura& c = Fig(child);
    c.ConnParent = parent;
    c.ConnParentVertex = vp;
    c.EntryVertex = vc;
    SetConnected(child, true);
}

// Returns ai when the straight line between the two chosen vertices crosses an edge of ai, else bi
// when it crosses an edge of bi, else -1.
int32_t PlainPlanner::ConnectorCrossing(int32_t ai, int32_t va, int32_t bi, int32_t vb) const
{
    const tfigura& a = Fig(ai);
    const tfigura& b = Fig(bi);
    const TFigPoint& pa = a.Points[static_cast<size_t>(va)];
    const TFigPoint& pb = b.Points[static_cast<size_t>(vb)];
    const TSegmentLine connector = SegmentWithLine({pa.x, pa.y, pb.x, pb.y});
    // An edge is passed over before its line is worked out when the crossing
    // test can't find a point in common. The test asks for one within the
    // ranges of x of both, so ranges of x that do not meet never cross. Its
    // lines are worked out in doubles; where every end lies within 2^20
    // steps of zero they err by far less than a step, and
    // segments whose ranges of y lie a step or more apart never cross either.
    constexpr int64_t kNear = int64_t{1} << 20;
    auto near = [](const TFigPoint& p) { return std::llabs(p.x) <= kNear && std::llabs(p.y) <= kNear; };
    const bool nearConnector = near(pa) && near(pb);
    const int32_t lowY = std::min(pa.y, pb.y), highY = std::max(pa.y, pb.y);
    auto crossed = [&](const TFigPoint& u, const TFigPoint& v) {
        if (std::max(u.x, v.x) < connector.s.x1 || std::min(u.x, v.x) > connector.s.x2)
            return false;
        if (nearConnector && (std::max(u.y, v.y) < lowY || std::min(u.y, v.y) > highY) && near(u) && near(v))
            return false;
        return SegmentsCross(connector, SegmentWithLine({u.x, u.y, v.x, v.y}));
    };
    auto crosses = [&](const tfigura& f, int32_t at) {
        const int32_t n = static_cast<int32_t>(f.Points.size());
        for (int32_t k = 0; k + 1 < n; ++k) {
            // k == at is the edge leaving the vertex, k + 1 == at the edge arriving at it.
            if (k == at || k + 1 == at)
                continue;  // the two edges that meet at the connector's end
            if (crossed(f.Points[static_cast<size_t>(k)], f.Points[static_cast<size_t>(k + 1)]))
                return true;
        }
        // A closed figure's closing edge from its last point back to the first is tested as well.
        return f.Closed && n > 0 && crossed(f.Points[static_cast<size_t>(n - 1)], f.Points[0]);
    };
    if (crosses(a, va))
        return ai;
    if (crosses(b, vb))
        return bi;
    return -1;
}

// Unfilled places of a list (a job of fewer than 22 figures) hold -1.
bool PlainPlanner::InNearest(int32_t xi, int32_t yi) const
{
    const auto& list = Fig(yi).Nearest;
    return std::find(list.begin(), list.end(), xi) != list.end();
}

// The chosen pair is moved to earlier vertices while the connector would cut
// through one of the two figures it joins. Every combination is tried at most
// once; when none is free, the first pair stays.
void PlainPlanner::MakeConnector(Pair pair, int32_t container, bool startConnector)
{
    const int32_t xi = pair.x, yi = pair.y;
    tfigura& X = Fig(xi);
    tfigura& Y = Fig(yi);
    const int32_t nx = static_cast<int32_t>(X.Points.size());
    const int32_t ny = static_cast<int32_t>(Y.Points.size());
    // Steps back one vertex, wrapping from 0 to n - 2: with five points, 0 goes to 3.
    auto prev = [](int32_t v, int32_t n) { return v == 0 ? std::max(0, n - 2) : v - 1; };
    int32_t vx = pair.vx, vy = pair.vy;
    const int32_t firstX = vx, firstY = vy;
    // A start connector moves only X's vertex, so X's vertex count bounds the tries; otherwise
    // every pair may be tried.
    const int64_t limit = startConnector ? nx : static_cast<int64_t>(nx) * ny;
    int64_t tries = 0;
    const PlanPhase searching = CurrentPhase();
    // The phase shows crossing repair only while a crossing is being worked round, and returns to
    // the search phase after.
    for (int32_t hit; (hit = ConnectorCrossing(xi, vx, yi, vy)) >= 0;) {
        if (tries == 0)
            EnterPhase(PlanPhase::CrossingRepair);
        // Each test walks the edges of both figures.
        if (!Work(nx + ny))
            return;
        // Once every combination has been tried, the connector goes back to the pair first chosen,
        // crossing or not.
        if (++tries > limit) {
            vx = firstX;
            vy = firstY;
            break;
        }
        // When Y is crossed, Y's vertex steps back, and X's steps back each time Y's comes round
        // to where it started.
        if (hit == yi && !startConnector) {
            vy = prev(vy, ny);
            if (vy == firstY)
                vx = prev(vx, nx);
        } else {
            vx = prev(vx, nx);
            if (vx == firstX && !startConnector)
                vy = prev(vy, ny);
        }
    }
    if (tries > 0)
        EnterPhase(searching);
    // The connector runs from Y's vertex to X's: it hangs from Y, and X hangs from the connector's
    // second vertex.
    const TFigPoint& from = Y.Points[static_cast<size_t>(vy)];
    const TFigPoint& to = X.Points[static_cast<size_t>(vx)];
    auto c = std::make_unique<tfigura>();
    c->Points = {from, to};
    c->Origin = 3;
    c->Closed = 0;
    c->IsFigure = 0;
    c->MinX = std::min(from.x, to.x);
    c->MaxX = std::max(from.x, to.x);
    c->MinY = std::min(from.y, to.y);
    c->MaxY = std::max(from.y, to.y);
    c->Width = Clamp32(static_cast<int64_t>(c->MaxX) - c->MinX);
    c->Height = Clamp32(static_cast<int64_t>(c->MaxY) - c->MinY);
    c->ConnParent = yi;
    c->ConnParentVertex = vy;
    c->EntryVertex = 0;
    c->NotConnected = 0;
    c->ChildCount = 0;
    c->Perimeter = static_cast<int32_t>(std::min<int64_t>(2147483647, RoundToInt64Sat(Distance(from, to))));
    c->VertexInfo.assign(2, Info(std::numbers::pi / 2, 5, 1));
    c->Container = container;
    // A start connector lies at depth 0; any other takes the deeper of the two figures.
    c->Depth = startConnector ? 0 : std::max(X.Depth, Y.Depth);
    const int32_t ci = Append(std::move(c));
    tfigura& x = Fig(xi);  // the list may have moved
    x.EntryVertex = vx;
    x.ConnParent = ci;
    x.ConnParentVertex = 1;
    SetConnected(xi, true);
}

bool PlainPlanner::ConnectStart()
{
    const Pair p = SearchStart();
    if (p.Valid())
        MakeConnector(p, 0, true);
    return p.Valid();
}

bool PlainPlanner::ConnectChildren(int32_t c)
{
    const Pair p = SearchChildren(c);
    if (p.Valid())
        MakeConnector(p, c, false);
    return p.Valid();
}

bool PlainPlanner::ConnectChildrenNearest(int32_t c)
{
    const Pair p = SearchChildrenNearest(c);
    if (p.Valid())
        MakeConnector(p, c, false);
    return p.Valid();
}

bool PlainPlanner::ConnectNearest()
{
    const Pair p = SearchNearest();
    if (p.Valid())
        MakeConnector(p, 0, false);
    return p.Valid();
}

bool PlainPlanner::ConnectAny()
{
    const Pair p = SearchAny();
    if (p.Valid())
        MakeConnector(p, 0, false);
    return p.Valid();
}

int32_t PlainPlanner::OpenStartEntry()
{
    // The open start figure is entered at an end from which no child leaves: the first vertex if
    // free, else the last, else the vertex nearest the job's lower-left corner.
    const int32_t s = StartFigure();
    const int32_t last = static_cast<int32_t>(Fig(s).Points.size()) - 1;
    bool leavesAtFirst = false, leavesAtLast = false;
    for (int32_t i = 0; i < Count(); ++i) {
        if (i == s || Fig(i).ConnParent != s)
            continue;
        leavesAtFirst = leavesAtFirst || Fig(i).ConnParentVertex == 0;
        leavesAtLast = leavesAtLast || Fig(i).ConnParentVertex == last;
    }
    if (!leavesAtFirst)
        return 0;
    if (!leavesAtLast)
        return last;
    return NearestVertexToCorner(s);
}

// Asks the progress whether to go on (and restarts the count of work); once
// the operator has cancelled, it is not asked again.
bool PlainPlanner::Report()
{
    m_workLeft = m_reportEvery;
    if (m_cancelled) {
        m_workLeft = 0;
        return false;
    }
    if (!m_progress)
        return true;
    // The share of figures connected, in percent: 150 of 200 reports 75.
    const int percent = static_cast<int>(RoundEven(100.0 * m_connectedCount / std::max(1, Count())));
    if (!m_progress->Continue(percent)) {
        m_cancelled = true;
        m_workLeft = 0;
    }
    return !m_cancelled;
}

void PlainPlanner::EnterPhase(PlanPhase phase)
{
    m_phase = phase;
    if (m_progress)
        m_progress->Phase(phase);
}

// Returns Empty when the job has no figures, Cancelled when the operator stops or memory runs out,
// Unreachable when figures are left that no connector can reach, and Planned otherwise.
PlainPlanner::Result PlainPlanner::Run(PlanProgress* progress)
{
    m_progress = progress;
    m_cancelled = false;
    m_entriesMarked = false;
    m_workLeft = m_reportEvery;
    ResetEngines();
    RemovePreviousPlan();
    if (F().empty())
        return Result::Empty;
    m_job.FrameAdded = 0;
    EnterPhase(PlanPhase::Analysis);
    // Each figure's angles are its own: in blocks on the threads the lists
    // use. The room for the records is made here first, so their memory
    // comes from where the rest of the job's does.
    for (auto& f : F()) {
        SizeVertexInfo(*f);
        if (!Work())
            return Result::Cancelled;
    }
    EachFigureOnVertexThreads(&PlainPlanner::FillVertexAngles);
    if (Cancelled())
        return Result::Cancelled;
    co_w_czym();
    if (Cancelled())
        return Result::Cancelled;
    // Taken before AddDepthToAll changes the depths below.
    const int32_t deepestContainerLevel = m_job.MaxDepth;

    EnterPhase(PlanPhase::StartFigure);
    m_job.SingleOpenFigure = Count() == 1 && !Fig(0).Closed;
    m_job.StartOutline = 0;
    int32_t outermost = 0;
    for (int32_t i = 0; i < Count(); ++i)
        if (Fig(i).Depth == 0) {
            ++outermost;
            m_job.StartFigure = i;
        }

    // A single outermost figure of five points counts as the material's outline.
    if (outermost == 1 && Fig(m_job.StartFigure).Points.size() == 5) {
        m_job.StartOutline = 1;  // a rectangle of material holds the job
    } else {
        // The lead-in is the open start candidate whose bounding corner lies nearest the job's
        // lower-left corner.
        double best = 1e21;
        int32_t leadIn = -1;
        for (int32_t i = 0; i < Count(); ++i) {
            const tfigura& f = Fig(i);
            if (!Work())
                return Result::Cancelled;
            if (f.Closed || !IsStartCandidate(i))
                continue;
            const double d = std::hypot(static_cast<double>(f.MinX) - m_job.JobMinX,
                                        static_cast<double>(f.MinY) - m_job.JobMinY);
            if (d < best) {
                best = d;
                leadIn = i;
            }
        }
        if (Cancelled())
            return Result::Cancelled;
        if (leadIn >= 0)
            m_job.StartFigure = leadIn;
        // A lead-in, mode 2 or a job of one open figure starts without a frame or stub; every
        // figure still goes one level deeper.
        if (leadIn >= 0 || m_mode == 2 || m_job.SingleOpenFigure) {
            AddDepthToAll(1);
        } else {
            // The frame starts connected on its own; the corner stub is joined to the drawing by a
            // start connector.
            if (m_addFrame)
                AddJobFrame();
            else
                AddCornerStub();
            m_job.StartOutline = 1;
            // The frame or stub may have moved the bounds, so width and height are taken again
            // with the same cap.
            m_job.JobWidth = static_cast<int32_t>(std::min<int64_t>(2147483647, static_cast<int64_t>(m_job.JobMaxX) - m_job.JobMinX));
            m_job.JobHeight = static_cast<int32_t>(std::min<int64_t>(2147483647, static_cast<int64_t>(m_job.JobMaxY) - m_job.JobMinY));
            AddDepthToAll(1);
            if (!m_addFrame)
                ConnectStart();
        }
    }

    const int32_t s = m_job.StartFigure;
    // The start figure is connected first, entered at its vertex nearest the corner and hangs from
    // nothing.
    SetConnected(s, true);
    Fig(s).EntryVertex = NearestVertexToCorner(s);
    Fig(s).Container = -1;
    Fig(s).ConnParent = -1;
    Fig(s).ConnParentVertex = -1;
    LinkStartTouching();
    if (Cancelled())
        return Result::Cancelled;
    EnterPhase(PlanPhase::TouchingLinks);
    LinkTouchingFigures();
    if (Cancelled())
        return Result::Cancelled;
    MarkEntryVertices();
    if (Cancelled())
        return Result::Cancelled;
    m_entriesMarked = true;

    // Touching links alone may join every figure, and then no connector is needed.
    bool complete = Unconnected() == 0;
    if (!complete) {
        // With 21 figures or more, searches go through each figure's list of nearest figures.
        m_useNearest = Count() >= 21;
        if (m_useNearest) {
            EnterPhase(PlanPhase::NearestLists);
            BuildNearestLists();
            if (Cancelled())
                return Result::Cancelled;
        }
        // A figure not connected yet still holds its parameters' ConnParent 0:
        // only a connected figure says that the start is entered already.
        if (Fig(s).Closed) {
            bool entered = false;
            for (int32_t i = 0; i < Count() && !entered; ++i)
                entered = i != s && Connected(i) && Fig(i).ConnParent == s;
            if (!entered) {
                EnterPhase(PlanPhase::StartFigure);
                ConnectStart();
            }
        }
        EnterPhase(PlanPhase::TouchingLinks);
        LinkTouchingFigures();
        if (Cancelled())
            return Result::Cancelled;
        // DropVertices runs once touching links are settled and before any connector search.
        DropVertices();

        // Containers deepest first: each one's children are joined among
        // themselves and to it, so the group later joins the outside as one.
        // No depth or count changes here and the connectors made have no
        // children, so the containers are sorted by level once.
        EnterPhase(PlanPhase::Containers);
        // One list of containers per level, from 0 to the deepest level recorded before the depths
        // were raised.
        std::vector<std::vector<int32_t>> byLevel(static_cast<size_t>(std::max(0, deepestContainerLevel + 1)));
        for (int32_t r = 0; r < Count(); ++r)
            if (Fig(r).ChildCount > 0 && Fig(r).Depth >= 0 && Fig(r).Depth <= deepestContainerLevel)
                byLevel[static_cast<size_t>(Fig(r).Depth)].push_back(r);
        if (!Work(Count()))
            return Result::Cancelled;
        for (int32_t level = deepestContainerLevel; level >= 0; --level) {
            for (int32_t r : byLevel[static_cast<size_t>(level)]) {
                if (!Work())
                    return Result::Cancelled;
                const bool wasConnected = Connected(r);
                SetConnected(r, true);  // inside its own container the container counts as connected
                bool found = ConnectChildren(r);
                if (!Report())
                    return Result::Cancelled;
                while (found) {
                    // A container of 21 children or more searches by nearest lists.
                    found = Fig(r).ChildCount >= 21 ? ConnectChildrenNearest(r) : ConnectChildren(r);
                    if (!Report())
                        return Result::Cancelled;
                    SetConnected(r, true);
                }
                // The container gets back its own state, so it is still joined later from outside
                // when it was not connected before.
                SetConnected(r, wasConnected);
            }
        }

        // Outer rounds, until every figure hangs in the tree. When neither a
        // round nor the search over every pair finds a partner, the figures
        // left can't be reached and planning stops.
        EnterPhase(PlanPhase::Connectors);
        for (;;) {
            const bool found = m_useNearest ? ConnectNearest() : ConnectAny();
            if (!Report())
                return Result::Cancelled;
            if (found)
                continue;
            if (Unconnected() == 0)
                break;
            // The search over every pair is tried once more; only when it finds nothing and
            // figures are left is the job unreachable.
            const bool fallback = ConnectAny();
            if (!Report())
                return Result::Cancelled;
            if (Unconnected() == 0)
                break;
            if (!fallback)
                return Result::Unreachable;
        }
        complete = true;
    }
    m_job.PathPlanned = 1;

    tfigura& start = Fig(s);
    // An open start figure is entered at an end that no child leaves from.
    if (!start.Closed)
        start.EntryVertex = OpenStartEntry();
    const TFigPoint& entry = start.Points[static_cast<size_t>(start.EntryVertex)];
    // The entry's distances to the job's four sides: an entry at x 500 with JobMinX 100 gives
    // EntryToLeft 400.
    m_job.EntryToLeft = static_cast<int32_t>(static_cast<int64_t>(entry.x) - m_job.JobMinX);
    m_job.EntryToRight = static_cast<int32_t>(static_cast<int64_t>(m_job.JobMaxX) - entry.x);
    m_job.EntryToBottom = static_cast<int32_t>(static_cast<int64_t>(entry.y) - m_job.JobMinY);
    m_job.EntryToTop = static_cast<int32_t>(static_cast<int64_t>(m_job.JobMaxY) - entry.y);
    double total = 0;
    // The total covers every figure in the list, connectors and frame included.
    for (auto& f : F())
        for (size_t k = 1; k < f->Points.size(); ++k)
            total += Distance(f->Points[k - 1], f->Points[k]);
    m_job.TotalLength = total;
    return Result::Planned;
}
