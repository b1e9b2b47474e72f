#pragma once
#include "machine/Machine.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

class QFile;

// Streams the cut's command file to the controller on the machine's clock:
// bursts of at most 100 commands, each cut from the file by its letter's
// length, while the controller has room; "G" once per transfer, after the
// 17th command or at the end of a shorter file. Progress goes to the main
// status bar. The file belongs to the cut (`CutOwner`), which holds it open
// and starts, stops and takes up the stream; the transfer only tells it what
// happened.
//
// The file is read through a buffer of fixed size, so a job of any length
// takes the same memory. Ticks never overlap: the next one is scheduled only
// when a tick has returned, so a box shown inside a tick (whose message loop
// lets timers fire) can't start another.
class Transmission {
public:
    // Timer intervals: between bursts, while a burst runs, while the
    // controller's buffer is full.
    static constexpr int kNextBurstMs = 1;
    static constexpr int kInBurstMs = 1000;
    static constexpr int kBufferFullMs = 50;
    static constexpr int kBurstCommands = 100;
    static constexpr int kGoAfterCommands = 17;
    // A tick that falls inside a wait taking input comes back after this.
    static constexpr int kHeldOffMs = 20;

    // What the transfer tells the cut that owns it.
    struct Events {
        // "G" went out: the job runs.
        std::function<void()> goSent;
        // The link failed: a status that could not be read (0) or the code
        // of a write that failed. Nothing more of the file was sent.
        std::function<void(int code)> linkLost;
        // The file could not be read on, or holds something that is no
        // command of the controller. Nothing more of it was sent.
        std::function<void()> fileFault;
    };

    Transmission(Machine& machine, Events events);
    ~Transmission();
    Transmission(const Transmission&) = delete;
    Transmission& operator=(const Transmission&) = delete;

    // Streams `file` from byte `at` on, `delivered` of its commands (and the
    // "G" when `goSent`) being in the controller already.
    void Start(QFile& file, int64_t at, int64_t delivered, bool goSent);
    // Ends a running transfer: "Transmisja zakonczona", the timer off.
    // Nothing when no transfer runs.
    void Stop();
    // One tick of the timer (the clock calls it; tests may call it directly).
    void Tick();

    // The timer is enabled: a transfer runs.
    bool Running() const { return m_running; }
    int Interval() const { return m_interval; }
    int64_t SentCount() const { return m_sentCount; }
    bool GoSent() const { return m_goSent; }
    // Commands of the file that reached the controller, and the file
    // position after them.
    int64_t DeliveredCount() const { return m_delivered; }
    int64_t DeliveredAt() const { return m_deliveredAt; }
    // Every command of the file and the "G" reached the controller.
    bool AtEnd() const { return m_goSent && m_eof && m_bufferAt == m_bufferEnd && m_deliveredAt == m_consumed; }

private:
    enum class Read { Command, End, FileError };
    // The timer on from the next burst.
    void Run();
    Read NextCommand(QByteArray& command);
    bool Fill();
    QString Progress() const;
    void Fault();
    void Lost(int code);
    void ScheduleNext(int ms);

    Machine& m_machine;
    Events m_events;
    QFile* m_file = nullptr;
    int64_t m_fileSize = 0;
    std::vector<char> m_buffer;
    size_t m_bufferAt = 0, m_bufferEnd = 0;
    int64_t m_consumed = 0;  // bytes of the file taken as commands
    bool m_eof = false;
    bool m_seekFailed = false;
    int64_t m_sentCount = 0;
    int64_t m_delivered = 0;
    int64_t m_deliveredAt = 0;
    bool m_goSent = false;
    uint8_t m_spinner = 0;
    int m_interval = kNextBurstMs;
    bool m_running = false;
    bool m_inTick = false;
    int m_timerId = 0;
    // Goes up with every start and stop, so a tick that comes back from a box
    // during which the transfer was stopped or restarted touches nothing more.
    uint64_t m_generation = 0;
};
