/*
 * Reads and writes the grid used to copy a pattern job in rows and columns, checks it, and builds
 * the copied job with one connector path that joins every copy. Parameters in millimetres come
 * from a .dpl file's section through ReadDplFile, or from SetDefaultSpacing. CheckDuplication
 * stops at the first bad field and returns it. ConfirmDuplication then turns them into a
 * DuplicationGrid whose counts are whole numbers and whose gaps and jog are in steps.
 * BuildDuplicate offsets each figure by whole spacings and adds the path from
 * DuplicationConnector. WriteDplFile stores a grid back, with its gaps turned back into
 * millimetres.
 */
#include "production/Duplication.h"

#include "app/MessageBoxes.h"
#include "app/NumericEntry.h"
#include "app/Translator.h"
#include "app/Units.h"
#include "job/Geometry.h"
#include "job/Job.h"
#include "production/IniFile.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

namespace {
// These strings are the section and key names inside .dpl files. Renaming one makes existing files
// lose that value: ReadDplFile fails without the section and falls back to defaults without a key.
const QString kSection = "Duplication_parameters";
const QString kElements = "Number of elements in a row";
const QString kRows = "Number of rows";
const QString kSpacingX = "Space between the elements";
const QString kSpacingY = "Space between the rows";
const QString kGapVertical = "Space between the elements and the vertical connecting line";
const QString kGapHorizontal = "Space between the elements and the horizontal connecting line";

// Message texts are looked up in the translator section of the same name as the file section.
QString Text(const char* key) { return Tr("Duplication_parameters", key); }

// Files of either decimal mark read alike; a value that is no number keeps
// the default.
double ReadNumber(const TIniFile& ini, const QString& key, double fallback)
{
    const auto text = ini.Value(kSection, key);
    if (!text)
        return fallback;
    QString t = *text;
    // With the comma made a dot, "12,5" and "12.5" both read as 12.5 under the C locale.
    t.replace(',', '.');
    bool ok = false;
    const double v = QLocale::c().toDouble(t, &ok);
    return ok && std::isfinite(v) ? v : fallback;
}

// Written with the C locale, so a file always carries a dot whatever the display language.
QString WriteNumber(double value) { return FloatToStrGeneral(value, QLocale::c()); }

// A length as the messages show it: two decimals in the display unit.
QString ShownLength(double mm)
{
    return FloatToStrF(MmToUnit(CurrentLengthUnit, mm), ffFixed, 15, 2) + " " + UnitName(CurrentLengthUnit);
}

// A gap of zero or less becomes one step. For example, 0 mm gives 1, so the connector never runs
// at zero distance from a copy.
int32_t GapSteps(double mm) { return std::max<int32_t>(1, MmToSteps(mm)); }

constexpr int64_t kMaxCoordinate = std::numeric_limits<int32_t>::max();

// The bound is symmetric at ±INT32_MAX, the same limit the connector's clamp uses.
bool InRange(int64_t low, int64_t high) { return low >= -kMaxCoordinate && high <= kMaxCoordinate; }

// A count cut to whole elements; huge counts stay huge without overflowing.
int64_t WholeCount(double count)
{
    // The negated test also sends NaN to zero, as well as negative counts.
    if (!(count >= 0))
        return 0;
    // Fractions are cut, so 2.7 gives 2. Anything from 1e12 up is held at 1e12 so the cast cannot
    // overflow and the count still exceeds any limit it is compared with.
    return count >= 1e12 ? int64_t{1000000000000} : static_cast<int64_t>(count);
}

// An empty pattern counts as one figure, so the products tested against the figure limit never
// drop to zero.
int64_t FigureCount(const TJob& job) { return std::max<int64_t>(1, static_cast<int64_t>(job.FigureList.size())); }

// Every copy of the pattern and the connector's runs beside them stay in the
// 32-bit range of the steps, along x for the columns and along y for the rows.
bool ColumnsFit(const TJob& p, int64_t n, const DuplicationParams& params)
{
    const int64_t sx = std::llabs(MmToSteps(params.SpacingX));
    const int64_t gv = std::llabs(GapSteps(params.GapVertical));
    const int64_t w = std::llabs(int64_t{p.JobMaxX} - p.JobMinX);
    const int64_t m = MmToSteps(1);
    // The low end is the connector's leftmost run at JobMinX - gv - 1 mm. The high end adds n full
    // pitches, one pattern width and a gap past JobMaxX, more than the last copy reaches. llabs
    // counts a negative spacing or gap by its size.
    return InRange(int64_t{p.JobMinX} - gv - m, int64_t{p.JobMaxX} + n * sx + w + gv);
}

bool RowsFit(const TJob& p, int64_t rows, const DuplicationParams& params)
{
    const int64_t sy = std::llabs(MmToSteps(params.SpacingY));
    const int64_t gv = std::llabs(GapSteps(params.GapVertical));
    const int64_t gh = std::llabs(GapSteps(params.GapHorizontal));
    const int64_t m = MmToSteps(1);
    // Vertically the connector starts up to gv + 1 mm below the pattern and dips gh below each
    // row's entry. The bounds therefore add both gaps, one pitch and some millimetres on each
    // side.
    return InRange(int64_t{p.JobMinY} - gv - gh - sy - 2 * m, int64_t{p.JobMaxY} + rows * sy + gh + gv + m);
}

// The pattern's start figure; an unplanned pattern enters at its first figure.
const tfigura* StartOf(const TJob& pattern)
{
    // StartFigure is used only when it indexes a figure that has points. Otherwise the first
    // figure with points is taken, and nullptr comes back when no figure has any.
    const auto& list = pattern.FigureList;
    if (pattern.StartFigure >= 0 && pattern.StartFigure < static_cast<int32_t>(list.size()) &&
        !list[pattern.StartFigure]->Points.empty())
        return list[pattern.StartFigure].get();
    for (const auto& f : list)
        if (!f->Points.empty())
            return f.get();
    return nullptr;
}
}  // namespace

void SetDefaultSpacing(DuplicationParams& params, double patternWidth, double patternHeight)
{
    // Copies get 10 mm of space between them and each gap is half of it. For example, a 50 mm wide
    // pattern gets SpacingX 60 and GapVertical 5.
    params.SpacingX = patternWidth + 10;
    params.SpacingY = patternHeight + 10;
    params.GapVertical = (params.SpacingX - patternWidth) / 2;
    params.GapHorizontal = (params.SpacingY - patternHeight) / 2;
}

QString DplFileNameFor(const QString& caption)
{
    if (caption.isEmpty())
        return QString();
    // A dot counts as an extension mark only after the last separator of either kind. So
    // "a/job.dxf" gives "a/job.dpl" and "dir.v2/job" gives "dir.v2/job.dpl".
    const qsizetype slash = std::max(caption.lastIndexOf('/'), caption.lastIndexOf('\\'));
    const qsizetype dot = caption.lastIndexOf('.');
    return (dot > slash ? caption.left(dot) : caption) + ".dpl";
}

bool HasParametersFolder(const QString& caption)
{
    // True only for an absolute path that ends in a file name.
    return QDir::isAbsolutePath(caption) && !QFileInfo(caption).fileName().isEmpty();
}

bool ReadDplFile(const QString& path, double patternWidth, double patternHeight, DuplicationParams& params)
{
    const QFileInfo info(path);
    // On any false return params is left exactly as it came in.
    if (path.isEmpty() || !info.exists() || !info.isFile())
        return false;
    TIniFile ini;
    if (!ini.Load(path) || !ini.SectionExists(kSection))
        return false;
    // Counts are kept as read, fractions included; WholeCount cuts them later. Missing or
    // unreadable keys take the same defaults as SetDefaultSpacing.
    params.ElementsPerRow = ReadNumber(ini, kElements, 2);
    params.RowCount = ReadNumber(ini, kRows, 1);
    params.SpacingX = ReadNumber(ini, kSpacingX, patternWidth + 10);
    params.SpacingY = ReadNumber(ini, kSpacingY, patternHeight + 10);
    // The gaps are kept in steps.
    params.GapVertical = StepsToMm(MmToSteps(ReadNumber(ini, kGapVertical, (params.SpacingX - patternWidth) / 2)));
    params.GapHorizontal =
        StepsToMm(MmToSteps(ReadNumber(ini, kGapHorizontal, (params.SpacingY - patternHeight) / 2)));
    return true;
}

WriteResult WriteDplFile(const QString& path, const DuplicationGrid& grid)
{
    TIniFile ini;
    // Other sections of an existing file are kept; one that can't be read is
    // not overwritten.
    QString error;
    // A file that is missing is simply created. A file that exists but fails to load stops the
    // write, with the load's error returned.
    if (QFileInfo(path).isFile() && !ini.Load(path, &error))
        return WriteResult::Failed(path, error);
    // The section is rebuilt from scratch, so no key from an older write survives beside the new
    // ones.
    ini.EraseSection(kSection);
    ini.SetValue(kSection, kElements, QString::number(grid.ElementsPerRow));
    ini.SetValue(kSection, kRows, QString::number(grid.RowCount));
    ini.SetValue(kSection, kSpacingX, WriteNumber(grid.SpacingX));
    ini.SetValue(kSection, kSpacingY, WriteNumber(grid.SpacingY));
    // The grid holds gaps in steps, so they go back to millimetres to match what ReadDplFile
    // expects.
    ini.SetValue(kSection, kGapVertical, WriteNumber(StepsToMm(grid.GapVertical)));
    ini.SetValue(kSection, kGapHorizontal, WriteNumber(StepsToMm(grid.GapHorizontal)));
    return ini.Save(path);
}

// Fields are checked in a fixed order, and the first failing one is reported with a message box
// and returned. None means every check passed. The negated comparisons make a NaN spacing or gap
// fail its check. Only overlapping columns are a question: answering Yes lets the check go on.
DuplicationField CheckDuplication(const DuplicationParams& p, const TJob& pattern)
{
    const double width = StepsToMm(pattern.JobWidth);
    const double height = StepsToMm(pattern.JobHeight);
    const int64_t k = FigureCount(pattern);
    // Whole elements count: half an element is none.
    const int64_t n = WholeCount(p.ElementsPerRow);
    const int64_t m = WholeCount(p.RowCount);
    // A grid over the figures' limit is told as such, the limit named.
    const QString tooMany = Text("ZaDuzoFigur").arg(LanguageLocale().toString(MaxDuplicatedFigures));
    // n alone is compared first, so a count held at 1e12 is refused before it is multiplied by k.
    const bool rowTooMany = n > MaxDuplicatedFigures || n * k > MaxDuplicatedFigures;
    if (n < 1 || rowTooMany || !ColumnsFit(pattern, n, p)) {
        ShowMessageBox(rowTooMany ? tooMany : Text("BlednaIloscElem"), true);
        return DuplicationField::ElementsPerRow;
    }
    const bool gridTooMany = m > MaxDuplicatedFigures || n * m * k > MaxDuplicatedFigures;
    if (m < 1 || gridTooMany || !RowsFit(pattern, m, p)) {
        ShowMessageBox(gridTooMany ? tooMany : Text("BlednaIloscWierszy"), true);
        return DuplicationField::RowCount;
    }
    // For example, with a 50 mm wide pattern a SpacingX of 40 asks whether overlap is accepted. A
    // SpacingY below the height is always an error.
    if (!(p.SpacingX >= width)) {
        const QString question = Text("ElNachodzaNaSiebie") + "\n" + Text("SzerokoscPojedynElem") + ": " +
                                 ShownLength(width) + "\n\n" + Text("CzyAkceptujesz");
        if (Ask(question, MessageButtons::YesCancel) != mrYes)
            return DuplicationField::SpacingX;
    }
    if (!(p.SpacingY >= height)) {
        ShowMessageBox(Text("BlednePrzesMdzyWier") + "\nmin: " + ShownLength(height), true);
        return DuplicationField::SpacingY;
    }
    // The gap must fit strictly inside the free space. With SpacingX 60 and width 50, GapVertical
    // must be below 10.
    if (!(p.GapVertical < p.SpacingX - width)) {
        ShowMessageBox(Text("OdlLacznikaPionZaDuza"), true);
        return DuplicationField::GapVertical;
    }
    if (!(p.GapHorizontal < p.SpacingY - height)) {
        ShowMessageBox(Text("OdlLacznikaPoziomZaDuza"), true);
        return DuplicationField::GapHorizontal;
    }
    return DuplicationField::None;
}

DuplicationGrid ConfirmDuplication(const DuplicationParams& p)
{
    DuplicationGrid g;
    // Capping at INT32_MAX before WholeCount keeps the cast to int32_t in range.
    g.ElementsPerRow = static_cast<int32_t>(WholeCount(std::min(p.ElementsPerRow, 2147483647.0)));
    g.RowCount = static_cast<int32_t>(WholeCount(std::min(p.RowCount, 2147483647.0)));
    g.SpacingX = p.SpacingX;
    g.SpacingY = p.SpacingY;
    g.GapVertical = GapSteps(p.GapVertical);
    g.GapHorizontal = GapSteps(p.GapHorizontal);
    // The jog is a tenth of the column pitch. A SpacingX of 60 mm gives 6 mm in steps.
    g.Jog = MmToSteps(p.SpacingX * 10 / 100);
    return g;
}

// Builds one closed path that threads every copy in a serpentine. It starts left of the grid and
// climbs to row m-1, then enters that row's first copy at the start figure's first point. Rows are
// then walked from m-1 down to 0, alternating direction. Between neighbours the path drops gh
// below the entry point and runs across with a jog of j in from each end. At a row's end it goes
// around the side by gv and down one pitch. An empty pattern or a zero count gives an empty path.
std::vector<TFigPoint> DuplicationConnector(const TJob& pattern, const DuplicationGrid& g)
{
    std::vector<TFigPoint> out;
    const tfigura* start = StartOf(pattern);
    const int32_t n = g.ElementsPerRow, m = g.RowCount;
    if (!start || n < 1 || m < 1)
        return out;
    const int32_t w = pattern.JobWidth;
    const int32_t sx = MmToSteps(g.SpacingX), sy = MmToSteps(g.SpacingY);
    const int32_t j = g.Jog, gv = g.GapVertical, gh = g.GapHorizontal, mm = MmToSteps(1);
    const int32_t x0 = pattern.JobMinX, y0 = pattern.JobMinY;
    // The checks keep every point in range; the sums are made wide all the same.
    // A point repeated at once is left out: a run of no length has no direction.
    auto at = [&](int64_t x, int64_t y) {
        const TFigPoint p{static_cast<int32_t>(std::clamp<int64_t>(x, -kMaxCoordinate, kMaxCoordinate)),
                          static_cast<int32_t>(std::clamp<int64_t>(y, -kMaxCoordinate, kMaxCoordinate))};
        if (out.empty() || !(out.back() == p))
            out.push_back(p);
    };
    struct P64 {
        int64_t x, y;
    };
    // a is the row and b the column; the result is where the wire enters copy (a, b).
    auto entry = [&](int32_t a, int32_t b) {
        return P64{int64_t{start->Points[0].x} + int64_t{b} * sx, int64_t{start->Points[0].y} + int64_t{a} * sy};
    };
    auto point = [&](P64 p) { at(p.x, p.y); };

    // The start is matched to where the tail ends. For even m the tail ends at (x0-gv-1mm, y0-gv),
    // which is this very point, so nothing is appended to close the path. For odd m the tail ends
    // gh+1mm below the bottom row and the closing point is appended.
    const int64_t startY = (m % 2 == 1) ? int64_t{y0} - gv - mm : int64_t{y0} - gv;
    at(int64_t{x0} - gv - mm, startY);
    at(int64_t{x0} - gv - mm, startY + int64_t{sy} * (m - 1));
    // Into the top-left element where the wire enters it.
    point(entry(m - 1, 0));

    for (int32_t a = m - 1; a >= 0; --a) {
        // Passes counted from the first row alternate: even passes run b upward, odd passes run b
        // downward.
        if ((m - 1 - a) % 2 == 0) {
            for (int32_t b = 0; b < n; ++b) {
                // With odd m the last pass is an even one. Its final copy is reached by the
                // previous hop and finished by the tail, without the side run to a next row.
                if (a == 0 && b == n - 1)
                    continue;
                const P64 e = entry(a, b);
                point(e);
                at(e.x + j, e.y - gh);
                if (b < n - 1) {
                    // For example, with sx = 600 steps and j = 60 the run goes from e.x+60 to
                    // e.x+540, then rises into the next entry at e.x+600.
                    at(e.x + sx - j, e.y - gh);
                    at(e.x + sx, e.y);
                } else {
                    // Past the copy by its width plus gv, then down one pitch and back to the jog.
                    // The last point, e.y - sy, is exactly entry(a-1, b).
                    at(e.x + w + gv, e.y - gh);
                    at(e.x + w + gv, e.y - gh - sy);
                    at(e.x + j, e.y - gh - sy);
                    at(e.x, e.y - sy);
                }
            }
        } else {
            for (int32_t b = n - 1; b >= 0; --b) {
                const P64 e = entry(a, b);
                point(e);
                if (b > 0) {
                    at(e.x - j, e.y - gh);
                    at(e.x - sx + j, e.y - gh);
                    at(e.x - sx, e.y);
                } else if (a > 0) {
                    const int64_t left = int64_t{start->MinX} + int64_t{b} * sx;
                    at(left - gv, e.y - gh);
                    at(left - gv, e.y - gh - sy);
                    at(e.x, e.y - sy);
                }
            }
        }
    }

    // For odd m the path ends on row 0's last copy, so it drops below the row and runs back left.
    // For even m it ends on the first copy and returns to the start point.
    const P64 first = entry(0, 0);
    if (m % 2 == 1) {
        const P64 last = entry(0, n - 1);
        point(last);
        at(last.x, last.y - gh - mm);
        at(first.x - gv - mm, last.y - gh - mm);
    } else {
        point(first);
        at(int64_t{x0} - gv - mm, int64_t{y0} - gv);
    }
    // A closed figure ends on its first point; the way back to the start is
    // part of the connector.
    if (out.size() > 1 && !(out.back() == out.front()))
        out.push_back(out.front());
    return out;
}

// Replaces target's figures with the pattern's figures copied row by row, column by column, each
// offset by whole pitches in steps. Adds the connector through AddLacznik. Takes width and height
// from the bounds as they stand after Ustaw_PPiPK, clears depth and selection, and returns the
// result of ciecie().
PlainPlanner::Result BuildDuplicate(const TJob& pattern, const DuplicationGrid& g, TJob& target)
{
    target.FigureList.clear();
    const int32_t sx = MmToSteps(g.SpacingX), sy = MmToSteps(g.SpacingY);
    for (int32_t a = 0; a < g.RowCount; ++a)
        for (int32_t b = 0; b < g.ElementsPerRow; ++b)
            for (const auto& source : pattern.FigureList) {
                auto copy = std::make_unique<tfigura>();
                copy->Points.reserve(source->Points.size());
                for (const TFigPoint& p : source->Points)
                    copy->AddPoint({p.x + b * sx, p.y + a * sy});
                target.AddFigure(std::move(copy));
            }
    auto connector = std::make_unique<tfigura>();
    connector->Points = DuplicationConnector(pattern, g);
    target.AddLacznik(std::move(connector), 1);
    target.Ustaw_PPiPK();
    target.JobWidth = target.JobMaxX - target.JobMinX;
    target.JobHeight = target.JobMaxY - target.JobMinY;
    target.MaxDepth = 0;
    target.SelectedFigure = -1;
    return target.ciecie();
}
