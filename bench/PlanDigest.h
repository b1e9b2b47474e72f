#pragma once
// What a benchmark prints to show that a change of the planner kept every
// plan: a digest of every field the planner sets, and how long each stage of
// the planning took.
#include "job/Figure.h"
#include "job/Job.h"
#include "job/Planner.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <time.h>

// FNV-1a over the plan: for every figure its depth, container, child count,
// link (parent, parent's vertex, entry vertex), marks and vertex records, the
// points of what the planner added (frame, stub, connectors), its candidate
// list; then the job's own results. Two plans with one digest are the same
// plan.
class PlanDigest {
public:
    explicit PlanDigest(const TJob& job)
    {
        for (const auto& fp : job.FigureList) {
            const tfigura& f = *fp;
            Mix(f.Depth, f.Container, f.ChildCount, f.ConnParent, f.ConnParentVertex, f.EntryVertex, f.NotConnected,
                f.Origin, f.IsFigure, f.Closed, f.Perimeter, f.Active);
            if (f.Origin != 0)
                for (const TFigPoint& p : f.Points)
                    Mix(p.x, p.y);
            for (const TFigVertexInfo& v : f.VertexInfo)
                Mix(v.Angle, v.Kind, v.EntryAllowed);
            for (int32_t m : f.Nearest)
                Mix(m);
        }
        Mix(job.FigureList.size(), job.StartFigure, job.MaxDepth, job.FrameAdded, job.StartOutline, job.PathPlanned,
            job.SingleOpenFigure, job.JobMinX, job.JobMinY, job.JobMaxX, job.JobMaxY, job.EntryToLeft, job.EntryToRight,
            job.EntryToTop, job.EntryToBottom, job.TotalLength);
    }

    uint64_t Value() const { return m_hash; }

private:
    template <typename... T>
    void Mix(const T&... values)
    {
        (Bytes(values), ...);
    }
    template <typename T>
    void Bytes(const T& value)
    {
        unsigned char b[sizeof(T)];
        std::memcpy(b, &value, sizeof(T));
        for (unsigned char c : b) {
            m_hash ^= c;
            m_hash *= 1099511628211ull;
        }
    }

    uint64_t m_hash = 14695981039346656037ull;
};

// The processor time of the calling thread: a loaded machine that takes the
// processor away now and then does not stretch it.
inline double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Times each stage of the planning, how long the planner worked without
// asking whether to go on (what the window would wait for a Cancel), and how
// long the percentage shown stood still.
class StageClock : public PlanProgress {
public:
    StageClock() : m_since(std::chrono::steady_clock::now()), m_percentSince(m_since), m_asked(ThreadSeconds()) {}
    bool Continue(int percent) override
    {
        const auto now = std::chrono::steady_clock::now();
        const double asked = ThreadSeconds();
        if (asked - m_asked > longestGap) {
            longestGap = asked - m_asked;
            longestIn = m_phase;
        }
        m_asked = asked;
        if (percent != m_percent) {
            m_percent = percent;
            m_percentSince = now;
        }
        const double still = std::chrono::duration<double>(now - m_percentSince).count();
        if (still > longestStill) {
            longestStill = still;
            stillAt = percent;
        }
        return true;
    }
    void Phase(PlanPhase phase) override
    {
        Stop();
        m_phase = static_cast<int>(phase);
    }
    void Stop()
    {
        const auto now = std::chrono::steady_clock::now();
        seconds[m_phase] += std::chrono::duration<double>(now - m_since).count();
        m_since = now;
    }
    // One line: the time of each stage, the longest work between questions
    // and the longest the percentage stood still.
    void Print() const
    {
        const char* const stages[] = {"analysis", "start", "touching", "nearest lists", "containers", "connectors", "repair"};
        std::printf("    ");
        for (int i = 0; i < 7; ++i)
            std::printf("%s %.3f s%s", stages[i], seconds[i], i < 6 ? ", " : "");
        std::printf("; longest working without asking %.1f ms (%s); the percentage stood longest at %d%% (%.3f s)\n",
                    longestGap * 1000, stages[longestIn], stillAt, longestStill);
    }
    double seconds[7] = {};
    double longestGap = 0;
    int longestIn = 0;
    double longestStill = 0;  // the longest the percentage shown stood still
    int stillAt = 0;

private:
    std::chrono::steady_clock::time_point m_since, m_percentSince;
    double m_asked;
    int m_phase = 0, m_percent = 0;
};
