#include "machine/CutOwner.h"

#include "app/MessageBoxes.h"
#include "app/Settings.h"
#include "app/Translator.h"
#include "app/WholeFile.h"
#include "machine/CommandLayer.h"
#include "machine/Machine.h"
#include "machine/MachineState.h"
#include "machine/Transmission.h"
#include "machine/WireSelection.h"

#include <QCryptographicHash>
#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstring>

CutOwner::CutOwner(Machine& machine) : m_machine(machine)
{
    Transmission::Events events;
    events.goSent = [this] {
        if (m_phase == Phase::Loaded)
            m_phase = Phase::Running;
    };
    events.linkLost = [this](int code) { StreamLost(code); };
    events.fileFault = [this] { FileFault(); };
    m_transfer = std::make_unique<Transmission>(machine, std::move(events));
}

CutOwner::~CutOwner()
{
    if (m_pauseTimer)
        m_machine.Clock().Cancel(m_pauseTimer);
}

bool CutOwner::Streaming() const { return m_transfer->Running(); }

// ---- START ----

void CutOwner::Cleared()
{
    Forget();
    m_file.reset();
    m_digest.clear();
}

void CutOwner::Reset(Phase phase)
{
    m_phase = phase;
    m_restWaits = false;
    m_heldBeforeGo = false;
    m_pause.reset();
}

bool CutOwner::Adopt(const QString& written, const QString& path)
{
    auto refuse = [&](const QString& why) {
        ShowMessageBox(Tr("Universal", "zbioruNieMoznaOtworzyc") + path + "\r\n" + why, true);
        return false;
    };
    if (written != path) {
        // A pipe or a folder in the command file's place is no file of ours:
        // it stays, and nothing is cut.
        if (const QString reason = NotPlainFileReason(path); !reason.isEmpty())
            return refuse(reason);
        if (std::rename(QFile::encodeName(written).constData(), QFile::encodeName(path).constData()) != 0)
            return refuse(QString::fromLocal8Bit(std::strerror(errno)));
    }
    auto file = std::make_unique<InputFile>(path);
    if (!file->open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return refuse(file->errorString());
    m_file = std::move(file);
    m_digest = Digest();
    if (m_digest.isEmpty()) {
        const QString why = m_file->errorString();
        m_file.reset();
        return refuse(why);
    }
    Reset(Phase::None);
    return true;
}

QByteArray CutOwner::Digest()
{
    if (!m_file || !m_file->seek(0))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    std::vector<char> block(1 << 16);
    for (;;) {
        const qint64 n = m_file->read(block.data(), static_cast<qint64>(block.size()));
        if (n < 0)
            return {};
        if (n == 0)
            break;
        hash.addData(QByteArrayView(block.data(), n));
    }
    return hash.result();
}

QByteArray CutOwner::FileBytes()
{
    if (!m_file || !m_file->seek(0))
        return {};
    return m_file->readAll();
}

bool CutOwner::StartStream()
{
    if (!m_file)
        return false;
    EndLostPause();
    Reset(Phase::Loaded);
    m_transfer->Start(*m_file, 0, 0, false);
    return true;
}

void CutOwner::JobGoes()
{
    m_phase = Phase::Running;
    m_heldBeforeGo = false;
    // That pause is over: a later one is driven back to only once it is read.
    m_pause.reset();
}

void CutOwner::StopStream()
{
    if (!m_transfer->Running())
        return;
    m_transfer->Stop();
    m_restWaits = !m_transfer->AtEnd();
}

// ---- STOP ----

int32_t CutOwner::WireSetNow() const
{
    const TsterModel& wires = WireSelection();
    int32_t set = 0;
    if (wires.KeySide)
        set = 5;
    if (wires.KeyFront || wires.KeyBack)
        set = Settings().ItemIndex("PowerOutput") != 0 ? 1 : 0;
    return set;
}

CutOwner::Verdict CutOwner::Judge(int64_t quietMs) const
{
    const tplotstate& s = PlotState;
    if (s.Moving())
        return Verdict::Wait;
    // Paused, and standing: the point can be read.
    if (s.Paused())
        return Verdict::Paused;
    if (s.JobWorking() && s.WaitsForGo())
        return Verdict::Held;
    // A controller may clear the job bit before it sets the paused bit: no
    // job bit alone says nothing until the paused bit had its time.
    if (quietMs < kPausedBitWaitMs)
        return Verdict::Wait;
    return s.JobWorking() ? Verdict::WorksOn : Verdict::Ended;
}

CutOwner::Verdict CutOwner::JudgeQuiet(int64_t now, int64_t& quietSince) const
{
    if (PlotState.Moving())
        quietSince = -1;
    else if (quietSince < 0)
        quietSince = now;
    return Judge(quietSince < 0 ? 0 : now - quietSince);
}

bool CutOwner::Settle(bool lost)
{
    if (!m_heldBeforeGo) {
        // Continue drives back to this point: read where the carriages
        // stand, from a reply that shows them standing.
        if (!ReadPositions(m_machine) || PlotState.Moving())
            return false;
        const tplotstate& p = PlotState;
        m_pause = PausePoint{{p.FrontX, p.FrontY, p.AxisZ, p.TableTurnSteps, p.BackX, p.BackY, p.ThirdTurnSteps,
                              p.SpindleTurnSteps, p.SideX, p.SideY},
                             WireSetNow()};
    }
    if (!lost) {
        m_machine.Clock().Sleep(10);
        if (!WaitWhileBusy(m_machine))
            return false;
    }
    // Quietly: a failure hands over to the lost-link pause, which tells once.
    if (HeaterOffManualSlot(m_machine) != 0)
        return false;
    m_phase = Phase::Paused;
    return true;
}

CutOwner::StopResult CutOwner::Stop()
{
    const StopResult result = PauseNow();
    // Told outside the pause, and outside any tick (the machine's STOP key
    // comes in one): while the box waits, the transfer of a job that cuts on
    // keeps feeding it.
    if (result == StopResult::NotPaused) {
        const auto tell = [] { ShowMessageBox(Tr("Control", "ploterNieWstrzymany"), true); };
        if (m_machine.InTick())
            m_machine.Clock().Schedule(0, tell);
        else
            tell();
    }
    return result;
}

CutOwner::StopResult CutOwner::PauseNow()
{
    m_machine.ArmSideCut(false);
    // No transfer or panel tick runs in the middle of the pause.
    const Machine::TickMark mark(m_machine);
    const bool ours = MayRun() || m_phase == Phase::Pausing;
    // First, before anything is read: "Q" needs no status.
    const int code = WriteCommand(m_machine, "Q");
    if (code != 0) {
        if (!ours)
            return StopResult::QNotSent;
        LinkLost(code);
        return StopResult::HandedOver;
    }
    if (m_lostPause)
        return StopResult::HandedOver;  // it settles this pause too
    if (!ReadStatus(m_machine)) {
        if (!ours)
            return StopResult::ReadFailed;
        LinkLost(0);
        return StopResult::HandedOver;
    }
    // A job the program did not start (or lost track of) is paused as well;
    // one that waits for "G" cuts nothing.
    if (!ours && (!PlotState.JobWorking() || PlotState.WaitsForGo()))
        return StopResult::NoJob;
    const Phase before = m_phase;
    m_phase = Phase::Pausing;
    MachineClock& clock = m_machine.Clock();
    int64_t quietSince = -1;
    Verdict verdict;
    for (;;) {
        verdict = JudgeQuiet(clock.NowMs(), quietSince);
        if (verdict == Verdict::WorksOn) {
            // The job cuts on: switching the heater off or the speed slot
            // now would cut cold at the wrong speed, and its end must still
            // be seen. STOP may be pressed again.
            m_phase = before == Phase::Pausing ? Phase::Running : before;
            return StopResult::NotPaused;
        }
        if (verdict == Verdict::Ended) {
            // The job ended just before "Q": nothing is paused, and the
            // heater and the speed slot are set as after a pause all the same.
            StopStream();
            m_phase = Phase::None;
            if (HeaterOffManualSlot(m_machine) != 0)
                RefuseLostLink(m_machine);
            return StopResult::NoJob;
        }
        if (verdict != Verdict::Wait)
            break;
        clock.Sleep(PlotState.Moving() ? 1 : 10);
        // The wait's input is dropped: nothing acts on it later.
        m_machine.Input().TakePending();
        if (!ReadStatus(m_machine)) {
            LinkLost(0);
            return StopResult::HandedOver;
        }
    }
    StopStream();
    if (verdict == Verdict::Held)
        m_heldBeforeGo = !m_transfer->GoSent();
    if (!Settle(false)) {
        LinkLost(0);
        return StopResult::HandedOver;
    }
    return StopResult::Paused;
}

void CutOwner::StreamLost(int code)
{
    m_restWaits = !m_transfer->AtEnd();
    LinkLost(code);
}

void CutOwner::FileFault()
{
    m_restWaits = !m_transfer->AtEnd();
    if (m_phase == Phase::Running) {
        // The job runs on what it has and would starve: it is paused as a
        // lost link's would be, and the file's fault told after the pause.
        m_fileFaultBox = true;
        LinkLost(0);
        return;
    }
    // The controller holds the part sent, waiting for "G": nothing cuts.
    if (m_phase == Phase::Loaded) {
        m_phase = Phase::Paused;
        m_heldBeforeGo = true;
    }
    TellFileFault();
}

void CutOwner::LinkLost(int code)
{
    if (m_lostPause || (!MayRun() && m_phase != Phase::Pausing))
        return;
    StopStream();
    m_machine.ArmSideCut(false);
    m_phase = Phase::Pausing;
    m_lostPause = true;
    m_boxShown = false;
    m_failCode = code;
    m_pauseSinceMs = m_machine.Clock().NowMs();
    m_quietSinceMs = -1;
    m_heaterHeard = false;
    // The controller runs on through what it holds: the pause goes first,
    // the operator is told after it.
    SendQBlind();
    SchedulePauseTick();
}

void CutOwner::SendQBlind()
{
    // "Q" can only stop the machine: it goes out unread, and a failure is
    // told by the box that follows the pause.
    (void)WriteCommand(m_machine, "Q");
}

void CutOwner::HeaterOffBlind()
{
    if (!m_heaterHeard)
        (void)SwitchHeaterOff(m_machine);
}

void CutOwner::SendPauseBlind(bool halted)
{
    SendQBlind();
    if (halted)
        HeaterOffBlind();
}

void CutOwner::TellFileFault() const
{
    ShowMessageBox(Tr("Control", "plikRozkazowUszkodzony") + "\r\n" + (m_file ? m_file->fileName() : QString()), true);
}

void CutOwner::SchedulePauseTick()
{
    m_pauseTimer = m_machine.Clock().Schedule(kPauseRetryMs, [this] {
        m_pauseTimer = 0;
        PauseTick();
    });
}

void CutOwner::EndLostPause()
{
    m_lostPause = false;
    if (m_pauseTimer)
        m_machine.Clock().Cancel(m_pauseTimer);
    m_pauseTimer = 0;
}

void CutOwner::PauseTick()
{
    if (!m_lostPause)
        return;
    bool settled = false;
    const int64_t now = m_machine.Clock().NowMs();
    const bool halted = now - m_pauseSinceMs >= kHaltedAfterMs;
    if (m_machine.TicksHeldOff()) {
        // Another tick's box must not hold the pause back; a wait in the
        // middle of its exchange is not broken into.
        if (!m_machine.WaitHoldsTicks())
            SendPauseBlind(halted);
    } else {
        const Machine::TickMark mark(m_machine);
        if (ReadStatus(m_machine) && m_machine.Connected()) {
            m_heaterHeard = !PlotState.HeaterOn();
            switch (JudgeQuiet(now, m_quietSinceMs)) {
            case Verdict::Held:
                m_heldBeforeGo = !m_transfer->GoSent();
                settled = Settle(true);
                break;
            case Verdict::Paused: settled = Settle(true); break;
            case Verdict::Ended:
                // The controller holds nothing of the cut (it ended, or the
                // controller lost it): what did not reach it can't go on.
                settled = m_heaterHeard || SwitchHeaterOff(m_machine) == 0;
                if (settled)
                    m_phase = Phase::None;
                break;
            case Verdict::WorksOn:
            case Verdict::Wait:
                // The "Q" may have been lost; a halted machine's heater goes
                // off before anything else is known.
                if (PlotState.JobWorking() && !PlotState.Paused() && !PlotState.WaitsForGo())
                    SendQBlind();
                if (!PlotState.Moving())
                    HeaterOffBlind();
                break;
            }
        } else {
            SendPauseBlind(halted);
        }
    }
    if (settled)
        EndLostPause();
    else
        SchedulePauseTick();
    if (!m_boxShown && (settled || now - m_pauseSinceMs >= kLostLinkBoxMs)) {
        // Outside any tick: while the box waits, "Q" goes on until it is heard.
        m_boxShown = true;
        if (m_fileFaultBox) {
            m_fileFaultBox = false;
            TellFileFault();
        } else {
            ShowMessageBox(Tr("Control", "ploterBrakLacznosci"), true,
                           m_failCode > 0 ? QString::number(m_failCode) : QString());
        }
    }
}

// ---- the end of a job, continue ----

bool CutOwner::EndSeen()
{
    // A job whose file still streams goes on with what comes.
    if (m_phase != Phase::Running || m_transfer->Running())
        return false;
    m_phase = Phase::None;
    m_restWaits = false;
    return true;
}

bool CutOwner::RestReadable()
{
    if (!m_restWaits)
        return true;
    // Only the bytes this cut began with may follow what the controller has.
    const QByteArray digest = Digest();
    return !digest.isEmpty() && digest == m_digest;
}

bool CutOwner::ResumeStream()
{
    if (!m_restWaits)
        return true;
    if (!RestReadable())
        return false;
    m_restWaits = false;
    if (m_heldBeforeGo) {
        m_heldBeforeGo = false;
        m_phase = Phase::Loaded;
    }
    m_transfer->Start(*m_file, m_transfer->DeliveredAt(), m_transfer->DeliveredCount(), m_transfer->GoSent());
    return true;
}

void CutOwner::Forget()
{
    EndLostPause();
    m_transfer->Stop();
    Reset(Phase::None);
}
