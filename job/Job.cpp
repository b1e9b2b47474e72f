/*
 * Loads a drawing into a list of figures, works out the job's bounds and plans the cutting path
 * for the work mode in force. LoadAndPlan reads figures with the reader and joins them in
 * FigureAssembler, then sets every figure's origin to the job's lower-left corner and hands the
 * list to a planner. The planners work on FigureList and the job's bounds in place, so those must
 * be final before planning starts. Running out of memory while loading or planning ends in
 * GiveUpOutOfMemory, which empties the job, sets m_givenUp and closes the host window.
 */
#include "job/Job.h"

#include "app/MainStatus.h"
#include "app/MathUtil.h"
#include "app/MessageBoxes.h"
#include "app/Settings.h"
#include "app/Translator.h"
#include "app/Units.h"
#include "job/FigureAssembler.h"
#include "job/Geometry.h"
#include "job/Hpgl.h"
#include "machine/MachineConstants.h"

#include <algorithm>
#include <cmath>

// The host may be null; every use of it below is checked first.
TJob::TJob(JobHost* host) : m_host(host) {}

TJob::~TJob() = default;

void TJob::licz_parametry(tfigura& figure) const { ComputeFigureParameters(figure); }

// Parameters are computed before the figure joins the list. The index returned is its place in
// FigureList, valid until the list is reordered or cleared.
int32_t TJob::AddFigure(std::unique_ptr<tfigura> figure)
{
    licz_parametry(*figure);
    figure->IsFigure = 1;
    FigureList.push_back(std::move(figure));
    return static_cast<int32_t>(FigureList.size() - 1);
}

// Same as AddFigure, but the figure is stored as a connecting piece (IsFigure 0) that keeps the
// closed flag given.
int32_t TJob::AddLacznik(std::unique_ptr<tfigura> figure, uint8_t closed)
{
    licz_parametry(*figure);
    figure->Closed = closed;
    figure->IsFigure = 0;
    FigureList.push_back(std::move(figure));
    return static_cast<int32_t>(FigureList.size() - 1);
}

// Renumbers every figure by its place in the list and takes the job's bounds as the union of the
// figures' bounds. The start values make the first figure set every bound; on an empty list min
// stays above max.
void TJob::Ustaw_PPiPK()
{
    JobMinX = 2147483647;
    JobMinY = 2147483647;
    JobMaxX = -2147483647;
    JobMaxY = -2147483647;
    for (size_t i = 0; i < FigureList.size(); ++i) {
        tfigura& f = *FigureList[i];
        f.Index = static_cast<int32_t>(i);
        JobMinX = std::min(JobMinX, f.MinX);
        JobMinY = std::min(JobMinY, f.MinY);
        JobMaxX = std::max(JobMaxX, f.MaxX);
        JobMaxY = std::max(JobMaxY, f.MaxY);
    }
}

// Only the first figure other than AxisFigure counts: its first point's x on stolik 0, its y on
// stolik 1, converted to millimetres. Any other setting, an empty figure or no such figure gives
// 0.
double TJob::DajPoz1szegoWjazduWmat() const
{
    const int stolik = Settings().StolikSwitch();
    for (size_t i = 0; i < FigureList.size(); ++i) {
        if (static_cast<int32_t>(i) == AxisFigure)
            continue;
        const tfigura& f = *FigureList[i];
        if (f.Points.empty())
            return 0.0;
        if (stolik == 0)
            return StepsToMm(f.Points.front().x);
        if (stolik == 1)
            return StepsToMm(f.Points.front().y);
        return 0.0;
    }
    return 0.0;
}

namespace {
// What the reader says went wrong, and where it stopped, for the operator.
QString ReaderFailureText(const ReaderError& e)
{
    using R = ReaderError::Reason;
    QString why;
    switch (e.reason) {
    case R::CannotOpen:
    case R::CannotRead: why = e.detail; break;
    case R::CoordinateOutOfRange: why = Tr("Project_window", "wspolrzednaPozaZakresem"); break;
    case R::FileEndsEarly: why = Tr("Project_window", "plikUrwany"); break;
    case R::GroupCodeExpected: why = Tr("Project_window", "oczekiwanoKoduGrupy"); break;
    case R::NumberExpected: why = Tr("Project_window", "oczekiwanoLiczby"); break;
    case R::WholeNumberExpected: why = Tr("Project_window", "oczekiwanoLiczbyCalkowitej"); break;
    case R::CurveNotFinite: why = Tr("Project_window", "krzywaNieskonczona"); break;
    case R::TooManySegments: why = Tr("Project_window", "zaDuzoOdcinkow"); break;
    case R::EntityIncomplete: why = Tr("Project_window", "obiektNiepelny").arg(e.detail); break;
    case R::SplineMismatch: why = Tr("Project_window", "splineNiespojny"); break;
    }
    // The place where reading stopped is added on its own line, as a line number or a byte offset;
    // other reasons give no place.
    if (e.where == ReaderError::Where::Line)
        why += "\n" + Tr("Project_window", "odczytPrzerwanyWierszu").arg(e.position);
    else if (e.where == ReaderError::Where::ByteOffset)
        why += "\n" + Tr("Project_window", "odczytPrzerwanyBajcie").arg(e.position);
    return why;
}
}  // namespace

// m_givenUp is cleared first so that a job given up during this load reports failure even when
// LoadAndPlan itself returns true.
bool TJob::Load(const QString& fileName, uint8_t penFilter)
{
    m_givenUp = false;
    return WithinMemory([&] { return LoadAndPlan(fileName, penFilter) && !m_givenUp; }, false);
}

// Leaves the job empty and unplanned, clears the busy state and its nesting count, tells the
// operator memory ran out and closes the window.
void TJob::GiveUpOutOfMemory()
{
    // The figures go first: they hold the memory the message needs.
    FigureList = TFigureList();
    CapturedPath = std::vector<TCapturedPoint>();
    PathPlanned = 0;
    m_givenUp = true;
    m_busyDepth = 0;
    if (m_host)
        m_host->SetBusy(false);
    SetMainStatusText(QString());
    ShowMessageBox(Tr("Project_window", "brakPamieci"), true);
    if (m_host)
        m_host->CloseWindow();
}

// Returns false, with the window closed, when the file can't be opened or read, holds no usable
// figure, or the planner for rotary or turning work fails. A drawing larger than the machine's
// travel only gives a warning.
bool TJob::LoadAndPlan(const QString& fileName, uint8_t penFilter)
{
    ShowPath = 0;
    FrameAdded = 0;
    StartOutline = 0;
    PathPlanned = 0;
    const int catDir = Settings().CatDir();
    // Both feed directions take the same sign: -1 when CatDir is 1, otherwise 1.
    FeedSign[0] = FeedSign[1] = catDir == 1 ? -1 : 1;

    SetMainStatusText("Open file " + fileName);
    if (m_host) {
        m_host->SetCaption(fileName);
        m_host->SetBusy(true);
    }
    // Every failure before planning goes through here: the job is left empty, the busy state ends,
    // the message is shown and the window closes.
    auto fail = [&](const QString& text) {
        FigureList.clear();
        if (m_host)
            m_host->SetBusy(false);
        SetMainStatusText(QString());
        ShowMessageBox(text, true);
        if (m_host)
            m_host->CloseWindow();
        return false;
    };

    FigureList.clear();
    Thpgl reader;
    bool notDxf = false;  // opened as DXF, but no DXF drawing
    try {
        // A non-zero code means the file did not open; code 32 gets its own message, any other
        // names the file.
        const int code = reader.OpenInput(fileName, InputFileType, CurrentLengthUnit);
        if (code != 0)
            return fail(code == 32 ? Tr("Project_window", "zbioruUzywaInnyProces")
                                   : Tr("Universal", "zbioruNieMoznaOtworzyc") + fileName);

        // Drawings take some hundred bytes a contour: room for that many from the start.
        FigureAssembler assembler(PointTolerance,
                                  static_cast<size_t>(std::min<int64_t>(reader.InputBytes() / 256, 1 << 24)));
        auto figure = std::make_unique<tfigura>();
        // ReadFigure fills the figure in place; a fresh one is made only after a figure was read,
        // whether kept or not.
        while (!reader.EndOfInput) {
            reader.ReadFigure(*figure);
            if (!figure->Valid)
                continue;  // nothing read: the same figure serves the next read
            // A single point (or a point repeated) has nothing to cut.
            const bool keep = HasTwoDistinctPoints(*figure) &&
                              (penFilter == 255 || figure->Pen == penFilter || figure->Pen == 6);
            if (keep) {
                figure->TurnParent = -1;
                assembler.Add(std::move(figure));
            }
            figure = std::make_unique<tfigura>();
        }
        // The assembler's result replaces the list, so parameters are worked out again for every
        // figure it returns.
        FigureList = assembler.Finish();
        for (auto& f : FigureList)
            licz_parametry(*f);
        RotationAngle = 100.0 * reader.PenTable[1].Width;
        notDxf = InputFileType == 2 && !reader.DxfSectionSeen;
        reader.CloseInput();
    } catch (const ReaderError& e) {
        return fail(Tr("Universal", "zbioruNieMoznaOtworzyc") + fileName + "\n" + ReaderFailureText(e));
    }
    if (FigureList.empty())
        return fail(notDxf ? Tr("Project_window", "plikNieDxf") : Tr("Project_window", "zbiorPusty"));

    Ustaw_PPiPK();
    // The difference is taken in 64 bits and capped: JobMinX -2000000000 and JobMaxX 2000000000
    // give 4000000000, stored as 2147483647.
    JobWidth = static_cast<int32_t>(std::min<int64_t>(2147483647, static_cast<int64_t>(JobMaxX) - JobMinX));
    JobHeight = static_cast<int32_t>(std::min<int64_t>(2147483647, static_cast<int64_t>(JobMaxY) - JobMinY));
    // Every figure measures from the job's lower-left corner.
    for (auto& f : FigureList) {
        f->OriginX = JobMinX;
        f->OriginY = JobMinY;
    }
    MaxDepth = 0;
    SelectedFigure = -1;
    if (m_host) {
        m_host->SetBusy(false);
        m_host->SetOwnStatus(Tr("Project_window", "iloscFigur") + QString::number(FigureList.size()));
    }
    SetMainStatusText(QString());

    // The job against the machine's travel at the scale in force.
    const double skala = Settings().Skala();
    // Skala is a percentage: at 50, a job 4000 steps wide counts as 2000 steps before conversion
    // to millimetres.
    const double widthMm = StepsToMm(static_cast<double>(RoundToInt64Sat(skala * JobWidth / 100.0)));
    const double heightMm = StepsToMm(static_cast<double>(RoundToInt64Sat(skala * JobHeight / 100.0)));
    const bool side = SideDrawing == 1;
    const double limitX = side ? SideLimitX : FrontLimitX;
    const double limitY = side ? SideLimitY : FrontLimitY;
    // The message names the front or back side, whichever the drawing is checked against.
    if (widthMm > limitX || heightMm > limitY)
        ShowMessageBox(Tr("Main_window", "projektZaDuzy"), true,
                       side ? Tr("Control", "VeKeyBack.caption") : Tr("Control", "KeyFront.caption"));

    // A planner that can't plan the job leaves the closing to us: the window
    // goes only once the planner is done with the figures.
    if (!PlanForWorkMode()) {
        if (m_host && !m_givenUp)  // a job given up has closed its window already
            m_host->CloseWindow();
        return false;
    }
    return true;
}

// Plans the plain cutting path, reports a job whose figures can't all be joined with the count
// left unconnected, and returns the planner's result. When memory runs out the result is
// Cancelled.
PlainPlanner::Result TJob::ciecie()
{
    return WithinMemory(
        [&] {
            PlainPlanner planner(*this, Settings().Mode(), Settings().Checked("AddFrame"));
            PlainPlanner::Result result;
            {
                // However the planner leaves, the window stops showing its progress.
                struct Planning {
                    JobHost* host;
                    ~Planning()
                    {
                        if (host)
                            host->EndPlanning();
                    }
                } planning{m_host};
                // The progress comes from the host; without one the planner runs with none.
                result = planner.Run(m_host ? m_host->BeginPlanning() : nullptr);
                SetMainStatusText(QString());
            }
            if (result == PlainPlanner::Result::Unreachable)
                ShowMessageBox(Tr("Project_window", "figuryNiepolaczone") + QString::number(planner.Unconnected()),
                               true);
            return result;
        },
        PlainPlanner::Result::Cancelled);
}

// Mode 1 always takes rotary cutting, mode 2 only with StolikSwitch 0, mode 3 takes turning with
// StolikSwitch 0 or 1. The plain planner's own result is not passed on, so that branch always
// returns true.
bool TJob::PlanForWorkMode()
{
    const int mode = Settings().Mode();
    const int rotary = Settings().StolikSwitch();
    // Rotary cutting always goes round the drawn axis, serial cutting only on
    // the spindle, turning on a spindle or a table. Everything else is cut plain.
    if (mode == 1 || (mode == 2 && rotary == 0))
        return ciecie_obrotowe();
    if (mode == 3 && (rotary == 0 || rotary == 1))
        return toczenie();
    ciecie();
    return true;
}

namespace {
// Turns round every figure marked (of at least two points). Vertex numbers
// that belong to a turned figure count from its other end afterwards, so its
// entry and what hangs from it stay at the same points.
void TurnFigures(TJob& job, const std::vector<uint8_t>& marked)
{
    auto& list = job.FigureList;
    const auto count = static_cast<int32_t>(list.size());
    // Indices outside the list, such as a ConnParent of -1, are never turned, so the lambda can be
    // used on any parent value.
    auto turned = [&](int32_t i) {
        return i >= 0 && i < count && marked[static_cast<size_t>(i)] && list[static_cast<size_t>(i)]->Points.size() >= 2;
    };
    // With five points n is 4: vertex 1 becomes 3 and vertex 4 becomes 0, while -1 is left as it
    // is.
    auto flip = [](int32_t& v, int32_t n) {
        if (v >= 0 && v <= n)
            v = n - v;
    };
    for (int32_t i = 0; i < count; ++i) {
        if (!turned(i))
            continue;
        tfigura& f = *list[static_cast<size_t>(i)];
        const auto n = static_cast<int32_t>(f.Points.size()) - 1;
        job.OdwrocKierunek(f);
        flip(f.EntryVertex, n);
        flip(f.IdxMinX, n);
        flip(f.IdxMaxX, n);
        flip(f.IdxMinY, n);
        flip(f.IdxMaxY, n);
    }
    // Children are fixed only after all figures are turned, using the parent's point count less
    // one, as the parent's own indices were.
    for (auto& g : list)
        if (turned(g->ConnParent))
            flip(g->ConnParentVertex, static_cast<int32_t>(list[static_cast<size_t>(g->ConnParent)]->Points.size()) - 1);
}
}  // namespace

// A negative index turns every figure; an index at or past the end turns none.
void TJob::OdwrocKierunek(int32_t index)
{
    if (index >= static_cast<int32_t>(FigureList.size()))
        return;
    std::vector<uint8_t> marked(FigureList.size(), index < 0 ? 1 : 0);
    if (index >= 0)
        marked[static_cast<size_t>(index)] = 1;
    TurnFigures(*this, marked);
}

// Turns every figure marked MayOrient whose ends differ in x, so that with direction 1 they run
// toward greater x and otherwise toward smaller x. Each such figure is then entered at its first
// vertex, turned or not.
void TJob::UstawKierunek(int direction)
{
    std::vector<uint8_t> marked(FigureList.size(), 0);
    for (size_t i = 0; i < FigureList.size(); ++i) {
        const tfigura& f = *FigureList[i];
        if (f.MayOrient && f.Points.size() >= 2) {
            const int32_t first = f.Points.front().x, last = f.Points.back().x;
            // Ends with the same x are never marked.
            marked[i] = direction == 1 ? last < first : first < last;
        }
    }
    TurnFigures(*this, marked);
    for (auto& f : FigureList)
        if (f->MayOrient)
            f->EntryVertex = 0;
    SetMainStatusText(QString());
}
