#pragma once
#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>

class Machine;
class QFile;
class Transmission;

// Where a paused cut stood and which wires were cutting: the ten positions
// of the machine state (front X, Y, a spare, table steps, back X, Y, a spare,
// spindle steps, side X, Y; linear ones in 0.01 mm) and the wire set (5 the
// side wire; 0 or 1 the front and back wires, 1 when the power output is
// not the first).
struct PausePoint {
    std::array<int32_t, 10> positions{};
    int32_t wireSet = 0;
};

// The one owner of the cut the controller may be running: the bytes it
// streams (the command file, held open from the start and never looked up by
// its name again), the commands delivered, the pause (asked, "Q" sent,
// settled) with the point it was read at once the carriages stood, and
// whether the controller may still hold a job of the program's. START, every
// route of STOP, continue, the transfer, the panel's poll and closing change
// these only through it.
//
//   None     the controller holds nothing of the program's that could run
//   Loaded   the file streams, "G" not sent yet
//   Running  "G" or "K" went out; the job cuts until its end is seen
//   Pausing  "Q" went out; the pause settles once a read shows it
//   Paused   the controller holds the job paused, the heater off
//
// STOP is "Q" first: it needs no read. A "Q" that did not go out, or a read
// that failed while a cut may run, hands the cut to the lost-link pause: "Q"
// at once and again until a read shows the job paused (or ended), the heater
// off blind once the machine had time to halt and again until a read shows it
// off, then the pause point from a read after standstill, and one box.
class CutOwner {
public:
    enum class Phase { None, Loaded, Running, Pausing, Paused };
    // How a STOP ended.
    enum class StopResult {
        Paused,         // the job stands paused, its point read, the heater off
        HandedOver,     // the lost-link pause took the cut over; it tells the operator
        NotPaused,      // the job still works after the wait: it was told, it cuts on
        NoJob,          // no job works (a jog or nothing); "Q" went out
        QNotSent,       // "Q" did not go out and no cut of the program's runs
        ReadFailed,     // "Q" went out, the status could not be read, no cut of the program's runs
    };

    static constexpr int kPauseRetryMs = 50;
    static constexpr int kLostLinkBoxMs = 1000;
    // How long a "Q" may take to show the paused bit once nothing moves:
    // after that, no job bit means the job had ended, a job bit that it did
    // not pause.
    static constexpr int kPausedBitWaitMs = 2000;
    // While reads fail, the machine is taken to stand this long after the
    // first "Q": the heater goes off blind from then on.
    static constexpr int kHaltedAfterMs = 1000;

    explicit CutOwner(Machine& machine);
    ~CutOwner();
    CutOwner(const CutOwner&) = delete;
    CutOwner& operator=(const CutOwner&) = delete;

    Phase State() const { return m_phase; }
    // "G" or "K" went out and the job's end was not seen yet.
    bool JobRunning() const { return m_phase == Phase::Running; }
    // A cut of the program's may be cutting (or about to: its file streams).
    bool MayRun() const { return m_phase == Phase::Loaded || m_phase == Phase::Running; }
    // STOP or a lost link asked for the pause (settled or not).
    bool Stopped() const { return m_phase == Phase::Pausing || m_phase == Phase::Paused; }
    // As far as the program knows, the controller may hold a job of its.
    bool MayHoldJob() const { return m_phase != Phase::None; }
    // The lost-link pause is still being sent.
    bool PauseBeingSent() const { return m_lostPause; }
    // The carriages are the cut's: it may run, or its pause is being sent.
    bool OwnsCarriages() const { return MayRun() || m_lostPause; }
    // The transfer runs.
    bool Streaming() const;
    // The stream stopped before the file's end: the rest goes with continue.
    bool RestWaits() const { return m_restWaits; }
    // The controller held the job before its "G" when it was paused: nothing
    // moved, the stream takes up where it stopped.
    bool HeldBeforeGo() const { return m_heldBeforeGo; }
    const std::optional<PausePoint>& Pause() const { return m_pause; }

    Transmission& Transfer() { return *m_transfer; }
    const Transmission& Transfer() const { return *m_transfer; }

    // ---- START ----
    // "C" went out: the controller holds nothing of the cut any more, which
    // is forgotten with its file and its pause.
    void Cleared();
    // The job written to `written` becomes the cut's file at `path` (put in
    // place of the old one when written aside), held open from now on.
    // Refused (told in a box, nothing changes) when it can't be put in place
    // or read.
    bool Adopt(const QString& written, const QString& path);
    // Streams the adopted file from its start. False without one.
    bool StartStream();
    // The cut's file as it was adopted; empty when it can't be read.
    QByteArray FileBytes();
    // "G" or "K" went out for the job the controller holds: it cuts.
    void JobGoes();

    // ---- STOP ----
    // STOP from any route: "Q" at once, then the pause read and settled
    // (the point where the carriages stand, the heater off, the manual
    // speed slot). The side cut that would follow is disarmed.
    StopResult Stop();
    // The link failed while a cut may run (a write of the transfer, a read of
    // the panel's poll, a "Q" or a read of STOP): the lost-link pause takes
    // it over; once, and nothing when no cut of the program's may run.
    void LinkLost(int code);

    // ---- the end of a job, continue ----
    // The panel's poll read no job working: a running cut whose file has
    // been sent whole has ended.
    bool EndSeen();
    // Whether the rest of the file can be sent: the file reads as it was
    // adopted. Nothing is checked when no rest waits.
    bool RestReadable();
    // Takes up the stream where it stopped (after RestReadable). A cut held
    // before its "G" streams on as Loaded; the transfer sends the "G".
    bool ResumeStream();
    // The controller lost the cut (continue found nothing paused of it): it
    // is forgotten, and must be started again.
    void Forget();
    // The stream stops; what it did not send waits for continue. A cut that
    // may run is not paused by this: START pauses or clears it next.
    void StopStream();

private:
    enum class Verdict { Wait, Paused, Held, Ended, WorksOn };
    // What the status just read says of a pause asked for, no motion having
    // been seen for `quietMs`.
    Verdict Judge(int64_t quietMs) const;
    // Judge, with the time since motion was last seen kept in `quietSince`
    // (-1 while it moves).
    Verdict JudgeQuiet(int64_t now, int64_t& quietSince) const;
    // What a cut's own state goes back to: no rest waiting, no pause point.
    void Reset(Phase phase);
    // STOP's pause, without the box of a job that would not pause.
    StopResult PauseNow();
    // The pause point from a read after standstill, the heater off, the
    // manual slot: false when a read or a write failed. `lost`: inside the
    // lost-link pause, which waits no further.
    bool Settle(bool lost);
    void StreamLost(int code);
    void FileFault();
    void PauseTick();
    void SchedulePauseTick();
    void SendQBlind();
    void HeaterOffBlind();
    // "Q" unread, and once the machine had time to halt, the heater off.
    void SendPauseBlind(bool halted);
    void TellFileFault() const;
    void EndLostPause();
    int32_t WireSetNow() const;
    QByteArray Digest();

    Machine& m_machine;
    std::unique_ptr<Transmission> m_transfer;
    Phase m_phase = Phase::None;
    std::unique_ptr<QFile> m_file;
    QByteArray m_digest;
    bool m_restWaits = false;
    bool m_heldBeforeGo = false;
    std::optional<PausePoint> m_pause;
    // The lost-link pause.
    bool m_lostPause = false;
    bool m_boxShown = true;
    bool m_fileFaultBox = false;
    int m_failCode = 0;
    int64_t m_pauseSinceMs = 0;
    int64_t m_quietSinceMs = -1;
    bool m_heaterHeard = false;
    int m_pauseTimer = 0;
};
