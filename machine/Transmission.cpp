#include "machine/Transmission.h"

#include "app/MainStatus.h"
#include "app/MathUtil.h"
#include "machine/CommandLayer.h"
#include "machine/MachineState.h"
#include "machine/MoveCommands.h"

#include <QFile>
#include <cstring>

namespace {
// Big enough that a read rarely comes up, small beside any job.
constexpr size_t kBufferBytes = 64 * 1024;
const char* const kSpinner[4] = {"--", "\\", "|", "/"};
const QString kEnded = QStringLiteral("Transmisja zakonczona");
}  // namespace

Transmission::Transmission(Machine& machine, Events events) : m_machine(machine), m_events(std::move(events)) {}

Transmission::~Transmission()
{
    if (m_timerId)
        m_machine.Clock().Cancel(m_timerId);
}

void Transmission::Start(QFile& file, int64_t at, int64_t delivered, bool goSent)
{
    if (m_timerId)
        m_machine.Clock().Cancel(m_timerId);
    m_timerId = 0;
    ++m_generation;
    m_file = &file;
    m_fileSize = file.size();
    m_buffer.resize(kBufferBytes);
    m_bufferAt = m_bufferEnd = 0;
    m_consumed = at;
    m_eof = false;
    m_sentCount = m_delivered = delivered;
    m_deliveredAt = at;
    m_goSent = goSent;
    // A file that can't be read from there is told as the file's fault at
    // the first tick, before anything of it goes.
    m_seekFailed = !file.seek(at);
    Run();
}

void Transmission::Run()
{
    m_interval = kNextBurstMs;
    m_running = true;
    // Inside a tick the tick schedules the next one when it returns.
    if (!m_inTick)
        ScheduleNext(m_interval);
}

void Transmission::Stop()
{
    if (!m_running)
        return;
    SetMainStatusText(kEnded);
    m_running = false;
    if (m_timerId)
        m_machine.Clock().Cancel(m_timerId);
    m_timerId = 0;
    ++m_generation;
}

void Transmission::ScheduleNext(int ms)
{
    m_timerId = m_machine.Clock().Schedule(ms, [this] {
        m_timerId = 0;
        Tick();
    });
}

bool Transmission::Fill()
{
    if (m_bufferAt > 0) {
        const size_t left = m_bufferEnd - m_bufferAt;
        std::memmove(m_buffer.data(), m_buffer.data() + m_bufferAt, left);
        m_bufferAt = 0;
        m_bufferEnd = left;
    }
    while (!m_eof && m_bufferEnd < m_buffer.size()) {
        const qint64 n = m_file->read(m_buffer.data() + m_bufferEnd, static_cast<qint64>(m_buffer.size() - m_bufferEnd));
        if (n < 0)
            return false;
        if (n == 0)
            m_eof = true;
        m_bufferEnd += static_cast<size_t>(n);
        if (n > 0)
            break;
    }
    return true;
}

Transmission::Read Transmission::NextCommand(QByteArray& command)
{
    if (m_seekFailed || (m_bufferAt == m_bufferEnd && !Fill()))
        return Read::FileError;
    if (m_bufferAt == m_bufferEnd)
        return Read::End;
    const int length = CommandLength(m_buffer[m_bufferAt]);
    if (length <= 0)
        return Read::FileError;  // no command of the controller
    while (m_bufferEnd - m_bufferAt < static_cast<size_t>(length)) {
        const size_t had = m_bufferEnd - m_bufferAt;
        if (!Fill() || m_bufferEnd - m_bufferAt == had)
            return Read::FileError;  // the file ends inside the command
    }
    command.resize(length);
    std::memcpy(command.data(), m_buffer.data() + m_bufferAt, static_cast<size_t>(length));
    m_bufferAt += static_cast<size_t>(length);
    m_consumed += length;
    return Read::Command;
}

QString Transmission::Progress() const
{
    const double p = m_fileSize > 0 ? RoundEven(static_cast<double>(m_consumed) * 100.0 / static_cast<double>(m_fileSize))
                                    : 100.0;
    return QStringLiteral("przeslano ") + QString::number(static_cast<int64_t>(p)) + QStringLiteral("% ");
}

void Transmission::Fault()
{
    Stop();
    if (m_events.fileFault)
        m_events.fileFault();
}

void Transmission::Lost(int code)
{
    Stop();
    if (m_events.linkLost)
        m_events.linkLost(code);
}

void Transmission::Tick()
{
    if (!m_running || m_inTick)
        return;
    if (m_timerId) {
        m_machine.Clock().Cancel(m_timerId);
        m_timerId = 0;
    }
    // Inside another tick, a planner run or a machine wait: nothing is sent now.
    if (m_machine.TicksHeldOff()) {
        ScheduleNext(kHeldOffMs);
        return;
    }
    const Machine::TickMark mark(m_machine);
    m_inTick = true;
    const uint64_t generation = m_generation;
    // Whatever a box inside the tick did (a stop, a new start), this tick
    // leaves the transfer as it found it from then on.
    const auto changed = [&] { return generation != m_generation; };
    const auto sendGo = [&] {
        const int code = WriteCommand(m_machine, "G");
        if (changed())
            return false;
        if (code != 0) {
            Lost(code);
            return false;
        }
        m_goSent = true;
        if (m_events.goSent)
            m_events.goSent();
        return !changed();
    };

    [&] {
        if (m_bufferAt == m_bufferEnd) {
            if (m_seekFailed || !Fill()) {
                Fault();
                return;
            }
            if (m_bufferAt == m_bufferEnd) {
                if (!m_goSent && !sendGo())
                    return;
                Stop();
                return;
            }
        }

        // A status that was not read says nothing of the buffer: a burst on
        // its zeros would go into a full controller and be lost.
        if (!ReadStatus(m_machine) || !m_machine.Connected()) {
            Lost(0);
            return;
        }
        if (PlotState.BufferFull()) {
            m_interval = kBufferFullMs;
            SetMainStatusText(Progress());
            return;
        }

        m_interval = kInBurstMs;
        QByteArray command;
        for (int burst = 0; burst < kBurstCommands; ++burst) {
            const Read read = NextCommand(command);
            if (read == Read::End)
                break;
            if (read == Read::FileError) {
                Fault();
                return;
            }
            ++m_sentCount;
            const int code = WriteCommand(m_machine, command);
            if (changed())
                return;
            if (code != 0) {
                // Not in the controller: the rest starts with this one.
                --m_sentCount;
                Lost(code);
                return;
            }
            m_delivered = m_sentCount;
            m_deliveredAt = m_consumed;
            if (m_sentCount == kGoAfterCommands && !m_goSent && !sendGo())
                return;
        }
        m_spinner = (m_spinner + 1) & 3;
        SetMainStatusText(Progress() + kSpinner[m_spinner]);
        m_interval = kNextBurstMs;
    }();

    m_inTick = false;
    if (m_running && !m_timerId)
        ScheduleNext(m_interval);
}
