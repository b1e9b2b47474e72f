/*
 * Emulates a cutter controller as a HID device whose state is worked out from the clock's time
 * whenever it is touched. Reports enter through OutputReport: lower-case letters are stored in job
 * memory by Store and run later by RunJob, and upper-case letters go straight to Execute. Advance
 * must run before any state is read, because it completes erases, moves and dwells whose times
 * have passed and chains the job on from each one's exact end time. Moves are linear
 * interpolations from a start time held in m_motion. Queries and replies are built by Status and
 * Reply and served through StringDescriptor.
 */
#include "machine/SimulatedController.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace {
// Step periods are counted in units of 0.8 microseconds.
constexpr double kPeriodMs = 0.0008;
// Lower bound on a homing move's length, so homing takes half a second even when every selected
// axis is already at 0.
constexpr int kHomingLeastMs = 500;

// Reads four bytes little-endian and casts to int32 last, so the top bit gives the sign (FF FF FF
// FF reads as -1); at + 3 must stay below 16.
int32_t Int32At(const std::array<uint8_t, 16>& c, size_t at)
{
    return static_cast<int32_t>(static_cast<uint32_t>(c[at]) | static_cast<uint32_t>(c[at + 1]) << 8 |
                                static_cast<uint32_t>(c[at + 2]) << 16 | static_cast<uint32_t>(c[at + 3]) << 24);
}

// Little-endian 16-bit read of bytes at and at + 1.
uint16_t WordAt(const std::array<uint8_t, 16>& c, size_t at) { return static_cast<uint16_t>(c[at] | c[at + 1] << 8); }

// Writes the low `bytes` bytes of v, least significant first; the caller's vector must already
// hold at + bytes entries (Reply's are 130).
void Put(std::vector<uint8_t>& r, size_t at, uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        r[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// Scales by 2^24 and rounds, so 1.0 becomes 16777216 and 0.5 becomes 8388608.
int64_t FixedPoint(double v) { return static_cast<int64_t>(std::llround(v * 16777216.0)); }

// Clamps to the int32 range so a 64-bit sum of counter and delta cannot wrap when stored as a
// counter.
int32_t Saturate(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Each key's bit in status byte 1; a value outside the three keys gives 0, so pressing or holding
// it changes nothing.
uint8_t KeyBit(MachineKey key)
{
    switch (key) {
    case MachineKey::Start: return 0x08;
    case MachineKey::Stop: return 0x10;
    case MachineKey::Continue: return 0x20;
    }
    return 0;
}

// Each UTF-16 code unit is written low byte first, with no terminator or length; a surrogate pair
// comes out as two separate units.
std::vector<uint8_t> Utf16(const QString& text)
{
    std::vector<uint8_t> out;
    for (QChar c : text) {
        out.push_back(static_cast<uint8_t>(c.unicode() & 0xFF));
        out.push_back(static_cast<uint8_t>(c.unicode() >> 8));
    }
    return out;
}

// Printable bytes appear as the character; others appear as "0x" followed by std::to_string of the
// value, so 7 gives "0x7".
std::string Letter(uint8_t c) { return std::isprint(c) ? std::string(1, static_cast<char>(c)) : "0x" + std::to_string(c); }
}  // namespace

SimulatedController::SimulatedController(MachineClock& clock, SimulatedMachineSetup setup)
    : m_clock(clock), m_setup(std::move(setup)), m_flash(kFlashWords)
{
    // The default product string is built once here, so both DeviceInfo and string descriptor 2
    // see the same text.
    if (m_setup.product.isEmpty())
        m_setup.product = m_setup.modelCode + "100";
    // A program is in the memory: nothing reads as erased before an erase.
    for (size_t i = 0; i < kFlashWords; ++i)
        m_flash[i] = static_cast<uint16_t>(i * 40503u + 12345u);
}

// Cancels a pending reset timer, whose callback captures this object and would otherwise call
// ReturnIfDue on it after it is gone.
SimulatedController::~SimulatedController()
{
    if (m_resetTimer)
        m_clock.Cancel(m_resetTimer);
}

HidDeviceInfo SimulatedController::DeviceInfo() const
{
    HidDeviceInfo info;
    info.id = {1, 2, 0};
    info.vendorId = 0x1209;
    info.productId = 0x0001;
    // Major goes in the high byte and minor in the low byte, so firmware 2.2 gives 0x0202.
    info.version = static_cast<uint16_t>(m_setup.firmwareMajor << 8 | m_setup.firmwareMinor);
    info.manufacturer = "Dravinor";
    info.product = m_setup.product;
    info.serial = m_setup.serial;
    return info;
}

// Entries are stamped with the clock's current time, not the atMs of the job command that caused
// them.
void SimulatedController::Note(SimEvent kind, std::string text) { m_log.push_back({kind, m_clock.NowMs(), std::move(text)}); }

// A linear scan of the whole log for each call.
int SimulatedController::Count(SimEvent kind) const
{
    return static_cast<int>(std::count_if(m_log.begin(), m_log.end(), [&](const SimLogEntry& e) { return e.kind == kind; }));
}

// Latched bits are only cleared by "Y" or a reset; Status ORs them with the held bits.
void SimulatedController::PressKey(MachineKey key) { m_latchedKeys |= KeyBit(key); }

void SimulatedController::HoldKey(MachineKey key, bool held)
{
    // Changes only the held bit, so a key that is also latched keeps showing after it is released.
    m_heldKeys = static_cast<uint8_t>(held ? m_heldKeys | KeyBit(key) : m_heldKeys & ~KeyBit(key));
}

void SimulatedController::SetWireBroken(bool broken) { m_wireBroken = broken; }

// ---- time ----

void SimulatedController::Advance()
{
    // An erase that is due completes before any motion is replayed, and it is checked once per
    // call.
    const double now = static_cast<double>(m_clock.NowMs());
    if (m_eraseDoneAt >= 0 && now >= static_cast<double>(m_eraseDoneAt)) {
        std::fill(m_flash.begin(), m_flash.end(), 0xFFFF);
        m_eraseDoneAt = -1;
    }
    // The loop continues as long as each finished move or dwell has led RunJob to start another
    // one that also ended by now. For example, two 100 ms job moves queried 250 ms after the first
    // began: the first ends at 100, the second runs 100..200, and the job then goes on at 200.
    for (;;) {
        if (m_moving) {
            const double end = m_motion.startMs + m_motion.durationMs;
            // A move still in progress only has its counters interpolated to now.
            if (end > now) {
                SetCounters(now);
                return;
            }
            const bool jobMove = m_motion.kind == MotionKind::Job;
            FinishMotion();
            // The next command runs at the move's own end time, not at now, so back-to-back
            // commands add no gap. Manual and homing moves do not drive the job. RunJob does
            // nothing unless the job is Running, so a paused run-down move stops here.
            if (jobMove)
                RunJob(end);
            continue;
        }
        if (m_dwellUntil >= 0) {
            if (m_dwellUntil > now)
                return;
            // A dwell also hands over at its exact end time.
            const double end = m_dwellUntil;
            m_dwellUntil = -1;
            RunJob(end);
            continue;
        }
        return;
    }
}

void SimulatedController::SetCounters(double atMs)
{
    // f is the elapsed share of the move, clamped to 0..1, and a zero-length move counts as
    // finished. For example, from 100 with delta 1000 over 200 ms, 50 ms in: f = 0.25 and the
    // counter is 350.
    const double f = m_motion.durationMs <= 0 ? 1.0 : std::clamp((atMs - m_motion.startMs) / m_motion.durationMs, 0.0, 1.0);
    for (int i = 0; i < kAxes; ++i) {
        const auto a = static_cast<size_t>(i);
        m_counters[a] = Saturate(m_motion.from[a] + std::llround(static_cast<double>(m_motion.delta[a]) * f));
    }
}

double SimulatedController::Resolution(int axis) const
{
    // Under model "Jy", axes 4 and 5 take the side resolutions; otherwise they share the front
    // ones.
    const bool remapped = m_setup.modelCode == "Jy";
    switch (axis) {
    case 0: return m_setup.stepsPerUnitX;
    case 1: return m_setup.stepsPerUnitY;
    case 3: return m_setup.sideStepsPerUnitX;
    case 4: return remapped ? m_setup.sideStepsPerUnitX : m_setup.stepsPerUnitX;
    case 5: return remapped ? m_setup.sideStepsPerUnitY : m_setup.stepsPerUnitY;
    case 6: return m_setup.sideStepsPerUnitY;
    default: return 1.0;  // rotary axes: steps
    }
}

int64_t SimulatedController::LimitSteps(int axis) const
{
    const bool remapped = m_setup.modelCode == "Jy";
    // Converts mm to hundredths and then to steps, never below 1. For example, 1200 mm at 1.0
    // gives 120000 steps.
    auto steps = [&](int32_t mm) { return std::max<int64_t>(1, std::llround(mm * 100.0 * Resolution(axis))); };
    switch (axis) {
    case 0: return steps(m_setup.frontLimitX);
    case 1: return steps(m_setup.frontLimitY);
    case 4: return steps(remapped ? m_setup.sideLimitX : m_setup.frontLimitX);
    case 5: return steps(remapped ? m_setup.sideLimitY : m_setup.frontLimitY);
    // Under "Jy", the side limits move to axes 4 and 5, so axes 3 and 6 become unlimited; axes 2
    // and 7 are always unlimited.
    case 3: return remapped ? 0 : steps(m_setup.sideLimitX);
    case 6: return remapped ? 0 : steps(m_setup.sideLimitY);
    default: return 0;
    }
}

int64_t SimulatedController::LowestSteps(int axis) const
{
    // The side wire parks 10 mm under its zero, below the wires above it.
    const int sideY = m_setup.modelCode == "Jy" ? 5 : 6;
    // 1000 hundredths is 10 mm, so at a resolution of 1.0 the side Y axis may go down to -1000.
    return axis == sideY ? -std::llround(1000.0 * Resolution(axis)) : 0;
}

void SimulatedController::StartMotion(MotionKind kind, const std::array<int64_t, kAxes>& delta, double durationMs,
                                      double atMs)
{
    Motion m;
    m.kind = kind;
    m.from = m_counters;
    m.delta = delta;
    m.startMs = atMs;
    // Negative durations become 0, so the move finishes below.
    m.durationMs = std::max(0.0, durationMs);
    // Limits only apply once homed, and homing itself is never clipped.
    if (m_homed && kind != MotionKind::Homing) {
        // The share of the move that stays inside the travel of every axis.
        double share = 1.0;
        for (int i = 0; i < kAxes; ++i) {
            const auto a = static_cast<size_t>(i);
            const int64_t limit = LimitSteps(i);
            if (limit == 0 || delta[a] == 0)
                continue;
            const int64_t to = m.from[a] + delta[a];
            const int64_t lowest = LowestSteps(i);
            // Clamps the target into [lowest, limit].
            const int64_t bound = to < lowest ? lowest : to > limit ? limit : to;
            if (bound != to)
                share = std::min(share, std::max(0.0, static_cast<double>(bound - m.from[a]) / static_cast<double>(delta[a])));
        }
        // Every axis and the duration are scaled by the smallest share, so the path stays straight
        // and the speed stays the same.
        if (share < 1.0) {
            for (auto& d : m.delta)
                d = std::llround(static_cast<double>(d) * share);
            m.durationMs *= share;
            m.stopsAtLimit = true;
        }
    }
    m_motion = m;
    m_moving = true;
    // A zero-length move, including one clipped to nothing, completes at once and still logs any
    // limit.
    if (m_motion.durationMs <= 0)
        FinishMotion();
}

void SimulatedController::FinishMotion()
{
    // Snaps the counters to the move's exact end.
    SetCounters(m_motion.startMs + m_motion.durationMs);
    m_moving = false;
    if (m_runningDown) {
        m_runningDown = false;
        // The end of a run-down move is where the pause stands, so "K" checks against it.
        m_pausedAt = m_counters;
    }
    if (m_motion.kind == MotionKind::Homing)
        m_homed = true;
    if (m_motion.stopsAtLimit) {
        Note(SimEvent::TravelLimit, "move stopped at the end of travel");
        if (m_motion.kind == MotionKind::Job)
            ClearJob();
    }
}

void SimulatedController::StopMotionNow(double atMs)
{
    // Leaves m_motion in place; with m_moving false, it is not read again until the next
    // StartMotion.
    SetCounters(atMs);
    m_moving = false;
}

// ---- the job ----

void SimulatedController::RunJob(double atMs)
{
    // Stored commands run one after another at the same atMs until one starts a move or a dwell,
    // or changes the job state (pause, hold, clear).
    while (m_job == JobState::Running && !m_moving && m_dwellUntil < 0) {
        if (m_next >= m_memory.size()) {
            // Running off the end is Ended, not None, so Store can detect starvation and "G" can
            // rerun the job.
            m_job = JobState::Ended;
            return;
        }
        const Command c = m_memory[m_next++];
        Execute(c.bytes, true, atMs);
    }
}

void SimulatedController::Store(const std::array<uint8_t, 16>& c)
{
    // Only commands not yet run count against the memory; when they fill it, the new command is
    // dropped.
    if (Unexecuted() >= m_setup.jobMemory) {
        Note(SimEvent::Overrun, "job memory full: '" + Letter(c[0]) + "' lost");
        return;
    }
    // Reaching here with a full memory means at least one command has already run, so the oldest
    // one is dropped and m_next stays valid. The job is no longer whole, and "G" will refuse to
    // rerun it.
    if (m_memory.size() >= m_setup.jobMemory) {
        m_memory.pop_front();
        --m_next;
        m_keptWhole = false;
    }
    m_memory.push_back({c});
    const double now = static_cast<double>(m_clock.NowMs());
    if (m_job == JobState::None) {
        m_job = JobState::Loaded;
    } else if (m_job == JobState::Ended) {
        Note(SimEvent::Starvation, "job memory ran empty before the job's end");
        m_job = JobState::Running;
        // The job resumes at once from the command just stored.
        RunJob(now);
    }
}

void SimulatedController::ClearJob()
{
    // Only a job move is stopped; a manual or homing move runs on.
    if (m_moving && m_motion.kind == MotionKind::Job)
        StopMotionNow(static_cast<double>(m_clock.NowMs()));
    m_memory.clear();
    m_next = 0;
    m_keptWhole = true;
    m_job = JobState::None;
    m_dwellUntil = -1;
    // Discards a half-built job move so that stale records cannot leak into the next job.
    m_jobMove = MoveBuilder();
    m_pausedInMove = false;
    m_pausedDwellMs = 0;
    m_runningDown = false;
}

// ---- commands ----

void SimulatedController::OutputReport(const std::array<uint8_t, 16>& payload)
{
    // Each report is recorded, even while off the bus, where it has no other effect.
    m_reports.push_back(payload);
    if (!m_onBus)
        return;
    // Time is brought up to date first, so the command acts on the state as of now.
    Advance();
    if (payload[0] >= 'a' && payload[0] <= 'z')
        Store(payload);
    else
        Execute(payload, false, static_cast<double>(m_clock.NowMs()));
}

void SimulatedController::MoveRecord(const std::array<uint8_t, 16>& c, bool fromJob, double atMs)
{
    // Job and manual moves build in separate builders, so their records do not mix when they
    // interleave.
    MoveBuilder& b = fromJob ? m_jobMove : m_manualMove;
    const uint8_t id = c[1];
    const int32_t value = Int32At(c, 2);
    // 0xFF opens a fresh move, 0..7 add to an axis while it is open, and 0xFE closes it and starts
    // it.
    if (id == 0xFF) {
        b = MoveBuilder();
        b.open = true;
    } else if (id < kAxes) {
        if (b.open)
            b.delta[id] += value;
    } else if (id == 0xFE) {
        // An end record with nothing open is ignored.
        if (!b.open)
            return;
        b.open = false;
        // A refused manual move stays closed, so its deltas are not reused.
        if (!fromJob && (m_job == JobState::Running || m_moving)) {
            Note(SimEvent::MoveRefused, "manual move while the machine is busy");
            return;
        }
        m_heavyNext = false;
        StartMotion(fromJob ? MotionKind::Job : MotionKind::Manual, b.delta,
                    static_cast<double>(value) * m_slotPeriod[m_slot] * kPeriodMs, atMs);
    } else {
        Note(SimEvent::UnknownCommand, "move record id " + std::to_string(id));
    }
}

void SimulatedController::Execute(const std::array<uint8_t, 16>& c, bool fromJob, double atMs)
{
    const bool lower = c[0] >= 'a' && c[0] <= 'z';
    // Lower-case letters are folded to upper case so that both forms share one case below.
    const char letter = static_cast<char>(lower ? c[0] - ('a' - 'A') : c[0]);
    auto unknown = [&] { Note(SimEvent::UnknownCommand, "command '" + Letter(c[0]) + "'"); };
    // Letters that only mean something at once, or only inside a job.
    const std::string immediateOnly = "BCGKQUXY";
    // Immediate-only letters coming from the job, and an immediate "P", are treated as unknown.
    if ((lower && immediateOnly.find(letter) != std::string::npos) || (!lower && letter == 'P'))
        return unknown();
    switch (letter) {
    case 'A': MoveRecord(c, fromJob, atMs); return;
    case 'B': {
        // A busy job or any move refuses homing.
        if (m_job == JobState::Running || m_moving) {
            Note(SimEvent::MoveRefused, "homing while the machine is busy");
            return;
        }
        std::array<int64_t, kAxes> delta{};
        int64_t longest = 0;
        for (int i = 0; i < kAxes; ++i)
            if (c[1] & (1u << i)) {
                delta[static_cast<size_t>(i)] = -static_cast<int64_t>(m_counters[static_cast<size_t>(i)]);
                longest = std::max(longest, std::abs(delta[static_cast<size_t>(i)]));
            }
        StartMotion(MotionKind::Homing, delta,
                    std::max<double>(kHomingLeastMs, static_cast<double>(longest) * m_slotPeriod[2] * kPeriodMs), atMs);
        return;
    }
    case 'C': ClearJob(); return;
    case 'F':
        if (c[1] < 4)
            m_slot = c[1];
        else
            unknown();
        return;
    case 'G':
        // "G" in None, Running or Paused changes no state; RunJob then only acts if the job is
        // already Running.
        if (m_job == JobState::Loaded || m_job == JobState::Held) {
            m_job = JobState::Running;
        } else if (m_job == JobState::Ended) {
            if (!m_keptWhole || m_memory.empty()) {
                Note(SimEvent::RerunRefused, "the job is no longer held whole");
                return;
            }
            m_next = 0;
            m_jobMove = MoveBuilder();
            m_job = JobState::Running;
        }
        RunJob(atMs);
        return;
    case 'K': {
        // Resuming needs a finished run-down as well as a pause.
        if (m_job != JobState::Paused || m_moving) {
            Note(SimEvent::ResumeRefused, "nothing paused to continue");
            return;
        }
        for (int i = 0; i < kAxes; ++i) {
            const auto a = static_cast<size_t>(i);
            // Resolution steps equal 0.01 mm, and the tolerance is never less than one step.
            const double tolerance = std::max(1.0, Resolution(i));
            if (std::abs(static_cast<double>(m_counters[a]) - m_pausedAt[a]) > tolerance) {
                Note(SimEvent::ResumeRefused, "axis " + std::to_string(i) + " is not at the paused position");
                return;
            }
        }
        m_job = JobState::Running;
        if (m_pausedInMove) {
            std::array<int64_t, kAxes> rest{};
            for (size_t a = 0; a < kAxes; ++a)
                rest[a] = static_cast<int64_t>(m_pausedTarget[a]) - m_counters[a];
            m_pausedInMove = false;
            StartMotion(MotionKind::Job, rest, m_pausedRestMs, atMs);
        } else if (m_pausedDwellMs > 0) {
            m_dwellUntil = atMs + m_pausedDwellMs;
            m_pausedDwellMs = 0;
        }
        RunJob(atMs);
        return;
    }
    case 'P':
        // A count of 0 adds no dwell; the largest dwell is 255 ms.
        if (c[1] > 0)
            m_dwellUntil = atMs + c[1];
        return;
    case 'Q':
        if (m_job != JobState::Running)
            return;
        m_pausedBitAtMs = atMs + m_setup.pausedBitDelayMs;
        m_pausedInMove = m_moving && m_motion.kind == MotionKind::Job;
        if (m_pausedInMove) {
            for (size_t a = 0; a < kAxes; ++a)
                m_pausedTarget[a] = Saturate(m_motion.from[a] + m_motion.delta[a]);
            // A job move stands at whichever comes first, its end or the run-down time. For
            // example, a move from 0 to 1000 ms paused at 400 with a 100 ms run-down stands at 500
            // with 500 ms left.
            const double end = m_motion.startMs + m_motion.durationMs;
            const double stands = std::min(end, atMs + m_setup.pauseRunDownMs);
            m_pausedRestMs = end - stands;
            if (stands > atMs) {
                // The move runs down to `stands` at its own pace: it keeps its
                // speed and ends there.
                const double f = (stands - m_motion.startMs) / m_motion.durationMs;
                for (auto& d : m_motion.delta)
                    d = std::llround(static_cast<double>(d) * f);
                m_motion.durationMs = stands - m_motion.startMs;
                m_runningDown = true;
                // If the run-down reaches the move's end, nothing is left to resume.
                m_pausedInMove = stands < end;
            } else {
                StopMotionNow(atMs);
            }
        }
        if (m_dwellUntil >= 0) {
            m_pausedDwellMs = m_dwellUntil - atMs;
            m_dwellUntil = -1;
        }
        // For a run-down this is provisional; FinishMotion replaces it with the standing position.
        m_pausedAt = m_counters;
        m_job = JobState::Paused;
        return;
    case 'R':
        if (c[2] >= 8)
            return unknown();
        // Byte 2 is the channel and byte 1 switches the heater.
        m_channel = Routed(c[2]);
        m_heaterOn = c[1] != 0;
        return;
    case 'S': break;
    case 'T':
        if (c[1] >= 8)
            return unknown();
        m_channel = Routed(c[1]);
        // Power is a single byte, stored for the routed channel.
        m_power[m_channel] = c[2];
        return;
    case 'U':
        // Stops motion first, so a running move cannot overwrite the new counters.
        if (m_moving)
            StopMotionNow(atMs);
        m_counters[0] = m_counters[4] = Int32At(c, 1);
        m_counters[1] = m_counters[5] = Int32At(c, 5);
        return;
    case 'V':
        if (c[1] < 4)
            m_slotPeriod[c[1]] = WordAt(c, 2);
        else
            unknown();
        return;
    case 'X': ++m_hellos; return;
    case 'Y':
        if (m_moving && m_motion.kind != MotionKind::Job)
            StopMotionNow(atMs);
        m_manualMove = MoveBuilder();
        m_latchedKeys = 0;
        return;
    default: return unknown();
    }

    // "S" and its sub-codes.
    const int32_t arg = Int32At(c, 2);
    switch (c[1]) {
    case 2: m_heavyNext = arg != 0; return;
    case 3:
        // Only the job form "s", 3 holds the job; an immediate "S", 3 has no effect.
        if (fromJob)
            m_job = JobState::Held;
        return;
    case 4:
        m_output = arg;
        // Re-routes a selected manual channel under the new output.
        m_channel = Routed(m_channel);
        return;
    case 6: m_unit = arg; return;
    case 7: m_tension = arg; return;
    // arg is read as an unsigned address and converted to a word index, which may fall outside the
    // memory.
    case 8: m_flashPointer = static_cast<int64_t>(static_cast<uint32_t>(arg)) - kFlashBase; return;
    // The erase takes effect in Advance once this time has passed.
    case 9: m_eraseDoneAt = m_clock.NowMs() + m_setup.eraseMs; return;
    case 10:
        if (m_eraseDoneAt >= 0 || m_flashPointer < 0 || m_flashPointer >= static_cast<int64_t>(kFlashWords)) {
            Note(SimEvent::FlashRefused, "program word not written");
        } else {
            // AND can only clear bits; only an erase sets them back.
            m_flash[static_cast<size_t>(m_flashPointer)] &= static_cast<uint16_t>(arg);
        }
        // The pointer advances even when the write is refused.
        ++m_flashPointer;
        return;
    case 11: Reset(); return;
    case 13: m_parameters[c[2]] = c[3]; return;
    default: Note(SimEvent::UnknownCommand, "S sub-code " + std::to_string(c[1])); return;
    }
}

void SimulatedController::Reset()
{
    Note(SimEvent::Reset, "controller reset");
    // Logged before the job is cleared; the counters are then zeroed without being interpolated.
    ClearJob();
    m_moving = false;
    m_homed = false;
    m_counters.fill(0);
    m_heaterOn = false;
    m_slot = 0;
    m_latchedKeys = 0;
    m_manualMove = MoveBuilder();
    m_onBus = false;
    if (m_busPresence)
        m_busPresence(false);
    m_backAtMs = m_clock.NowMs() + m_setup.resetMs;
    // ReturnIfDue brings the controller back on the bus when this timer fires.
    m_resetTimer = m_clock.Schedule(m_setup.resetMs, [this] { ReturnIfDue(); });
}

void SimulatedController::ReturnIfDue()
{
    // Does nothing while on the bus or before the reset time has passed.
    if (m_onBus || m_clock.NowMs() < m_backAtMs)
        return;
    if (m_resetTimer)
        m_clock.Cancel(m_resetTimer);
    m_resetTimer = 0;
    m_onBus = true;
    if (m_busPresence)
        m_busPresence(true);
}

// ---- replies ----

uint8_t SimulatedController::Routed(uint8_t channel) const
{
    // Only the manual channels 2 and 4 are routed: to 4 under output 5, and to 2 otherwise.
    if (channel != 2 && channel != 4)
        return channel;
    return m_output == 5 ? 4 : 2;
}

uint32_t SimulatedController::Status()
{
    Advance();
    uint32_t s = 0;
    const bool pausedBit = m_job == JobState::Paused && m_clock.NowMs() >= m_pausedBitAtMs;
    // Ended and None show no job bit. A pause keeps the job bit until the paused bit appears, but
    // only when jobBitUntilPaused is set.
    const bool job = m_job == JobState::Loaded || m_job == JobState::Running || m_job == JobState::Held ||
                     (m_job == JobState::Paused && !pausedBit && m_setup.jobBitUntilPaused);
    const bool heating = m_heaterOn;
    s |= m_moving ? 0x01u : 0u;
    s |= job ? 0x02u : 0u;
    s |= heating ? 0x04u : 0u;
    s |= pausedBit ? 0x40u : 0u;
    // For example, a homed, moving, running job gives 0x00040003.
    const uint32_t byte1 = (FreeSlots() < 100 ? 0x02u : 0u) | m_latchedKeys | m_heldKeys;
    s |= byte1 << 8;
    uint32_t byte2 = m_homed ? 0x04u : 0u;
    byte2 |= m_wireBroken ? 0x08u : 0u;
    byte2 |= (m_job == JobState::Loaded || m_job == JobState::Held) ? 0x10u : 0u;
    s |= byte2 << 16;
    return s;
}

int32_t SimulatedController::Counter(int axis)
{
    Advance();
    // axis must be 0..7.
    return m_counters[static_cast<size_t>(axis)];
}

size_t SimulatedController::FreeSlots()
{
    Advance();
    // For example, 512 slots with 420 not yet run leaves 92 free, which sets the buffer-full bit.
    return m_setup.jobMemory - std::min(m_setup.jobMemory, Unexecuted());
}

std::vector<uint8_t> SimulatedController::Reply(int index)
{
    std::vector<uint8_t> r(130, 0);
    switch (index) {
    case 10: {
        // Status runs Advance, so the counters written below are current.
        const uint32_t status = Status();
        // The poll counter is a byte and wraps from 255 to 0.
        r[1] = ++m_polls;
        Put(r, 2, status, 4);
        for (size_t a = 0; a < kAxes; ++a)
            Put(r, 6 + 4 * a, static_cast<uint32_t>(m_counters[a]), 4);
        break;
    }
    case 12:
        r[0] = m_slot;
        // The four periods fill bytes 2..9; bytes 10..11 stay zero.
        for (size_t i = 0; i < 4; ++i)
            Put(r, 2 + 2 * i, m_slotPeriod[i], 2);
        break;
    case 13: {
        r[0] = m_channel;
        for (size_t ch = 0; ch < 8; ++ch)
            Put(r, 2 + 4 * ch, m_power[ch], 4);
        const bool heats = m_heaterOn && !m_wireBroken;
        // The measured current is zero unless the heater is on and the wire is intact.
        Put(r, 34, heats ? m_power[m_channel] : 0, 2);
        break;
    }
    case 14:
        Put(r, 2, static_cast<uint32_t>(m_setup.frontLimitX), 4);
        Put(r, 6, static_cast<uint32_t>(m_setup.frontLimitY), 4);
        Put(r, 14, static_cast<uint32_t>(m_setup.counter1), 4);
        Put(r, 18, static_cast<uint32_t>(m_setup.counter2), 4);
        Put(r, 22, static_cast<uint32_t>(m_setup.sideLimitX), 4);
        Put(r, 26, static_cast<uint32_t>(m_setup.sideLimitY), 4);
        break;
    case 15:
        Put(r, 6, static_cast<uint64_t>(FixedPoint(m_setup.stepsPerUnitX)), 8);
        Put(r, 14, static_cast<uint64_t>(FixedPoint(m_setup.stepsPerUnitY)), 8);
        Put(r, 22, static_cast<uint64_t>(FixedPoint(m_setup.stepsPerUnitZ)), 8);
        for (size_t i = 0; i < 3; ++i)
            Put(r, 30 + 8 * i, static_cast<uint32_t>(m_setup.stepsPerTurn[i]), 4);
        Put(r, 54, static_cast<uint32_t>(m_setup.machineWidth), 4);
        Put(r, 62, static_cast<uint64_t>(FixedPoint(m_setup.sideStepsPerUnitX)), 8);
        Put(r, 70, static_cast<uint64_t>(FixedPoint(m_setup.sideStepsPerUnitY)), 8);
        break;
    case 16:
        Put(r, 2, static_cast<uint32_t>(m_tension), 4);
        // The measured tension reads as zero with a broken wire.
        Put(r, 6, static_cast<uint32_t>(m_wireBroken ? 0 : m_tension), 4);
        break;
    case 17: {
        r[0] = m_setup.firmwareMajor;
        r[1] = m_setup.firmwareMinor;
        const bool inside = m_flashPointer >= 0 && m_flashPointer < static_cast<int64_t>(kFlashWords);
        // A pointer outside the memory reads 0, and it still advances.
        Put(r, 6, inside ? m_flash[static_cast<size_t>(m_flashPointer)] : 0, 2);
        ++m_flashPointer;
        break;
    }
    // An unknown index gives an empty reply, which StringDescriptor reports as false.
    default: return {};
    }
    return r;
}

bool SimulatedController::StringDescriptor(int index, std::vector<uint8_t>& body)
{
    // A controller off the bus answers nothing and runs no Advance.
    if (!m_onBus)
        return false;
    Advance();
    switch (index) {
    // Index 0 is the USB language list: one ID, stored low byte first.
    case 0: body = {0x09, 0x04}; return true;
    case 1: body = Utf16("Dravinor"); return true;
    case 2: body = Utf16(m_setup.product); return true;
    case 3: body = Utf16(m_setup.serial); return true;
    default: break;
    }
    body = Reply(index);
    return !body.empty();
}
