#pragma once
#include "machine/Clocks.h"
#include "machine/Machine.h"
#include "machine/OperatorInput.h"

#include <QKeyEvent>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

// The operator's input during a wait on the machine, over the real event
// queue: while a wait takes input, keys and mouse events are taken off the
// queue and dropped before any window sees them, and no timer runs. What a
// wait took is gone for good: nothing of it acts after the wait (a key's
// auto-repeat would start and stop jogs long after the key was let go).
//
// A held key repeats as a release and a press the window system stamps with
// one time, and does not always mark as repeated (X marks only a pair it
// finds whole in its queue). A release with a time is held back here until
// the press of its pair, or the next input, or kRepeatPairMs tells which it
// was: the halves of a pair pass as a repeat, a real release as itself.
class QtOperatorInput : public QObject, public OperatorInput {
public:
    // Long enough for the press of a pair to come after its release.
    static constexpr int kRepeatPairMs = 15;

    QtOperatorInput();
    ~QtOperatorInput() override;
    PendingInput TakePending() override;
    // A wait is taking input off the queue right now.
    bool Taking() const { return m_taking || m_painting; }
    // Lets the windows repaint in the middle of a wait, and no timer run. The
    // operator's input is taken meanwhile as by TakePending, in the order it
    // came (the window system holds none of it back for later). Queued calls
    // run: a window one of them opens takes its input as usual, while the
    // machine's ticks stay held off (Taking) until the wait ends.
    void LetWindowsPaint();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A window opened while the windows paint (a box of a queued call):
    // its own input reaches it.
    bool OpenedWhilePainting(QObject* receiver) const;
    // Whether a wait takes this event of `receiver` now.
    bool TakesNow(QObject* receiver) const;
    // Takes one input event off the queue: true when it was input.
    bool Take(QEvent* event);
    // The release held back turned out to be the key's own: it goes to its
    // window, or is counted as a wait's when a wait took it.
    void SettleRelease();

    bool m_taking = false;
    bool m_painting = false;
    std::vector<QPointer<QWidget>> m_opened;
    // Taken and not yet asked for by the wait; dropped once the program
    // waits for the operator again, so that no later wait sees it.
    std::deque<PendingInput> m_taken;
    struct HeldRelease {
        QPointer<QObject> receiver;
        std::unique_ptr<QKeyEvent> event;
        bool taken = false;  // a wait took it
    };
    std::optional<HeldRelease> m_release;
    QTimer m_releaseTimer;
    // The event sent on from here: it passes the filter as it stands.
    const QEvent* m_resending = nullptr;
};

// The program's wall clock, or another clock's time. Its sleeps (a heat-up,
// a travel to the table) keep the windows painted, though they run no timer
// meanwhile and the operator's input they meet is taken as a wait takes it.
class PaintingClock : public MachineClock {
public:
    explicit PaintingClock(QtOperatorInput& input)
        : m_input(input), m_own(std::make_unique<RealClock>()), m_time(*m_own)
    {
    }
    // Sleeps and schedules on `time`.
    PaintingClock(QtOperatorInput& input, MachineClock& time) : m_input(input), m_time(time) {}
    int64_t NowMs() const override { return m_time.NowMs(); }
    void Sleep(int ms) override;
    int Schedule(int ms, std::function<void()> callback) override { return m_time.Schedule(ms, std::move(callback)); }
    void Cancel(int id) override { m_time.Cancel(id); }

private:
    QtOperatorInput& m_input;
    std::unique_ptr<RealClock> m_own;
    MachineClock& m_time;
    std::optional<int64_t> m_lastPaint;
};

// The program's machine: its link, the real clock and the operator's input.
// Until the USB link is attached the program has no way to the machine, so
// the machine shows as not connected.
class ProgramMachine {
public:
    Machine& Get() { return m_machine; }
    bool TakingInput() const { return m_input.Taking(); }
    // Back to no way to the machine (the USB link is going).
    void DetachLink() { m_machine.SetLink(m_link); }

private:
    NoMachineLink m_link;
    QtOperatorInput m_input;
    PaintingClock m_clock{m_input};
    Machine m_machine{m_link, m_clock, m_input};
};
