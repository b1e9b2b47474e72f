#include "app/MainStatus.h"
#include "app/Translator.h"
#include "machine/Bytes.h"
#include "machine/CutOwner.h"
#include "machine/MachineOperations.h"
#include "machine/MachineState.h"
#include "machine/MoveCommands.h"
#include "machine/SimulatedController.h"
#include "machine/Transmission.h"
#include "tests/support/CommandFile.h"
#include "tests/support/FakeLink.h"
#include "tests/support/SimulatedLink.h"
#include "tests/support/TestMachine.h"
#include "tests/support/TestSupport.h"

#include <QTemporaryDir>
#include <memory>
#include <random>
#include <gtest/gtest.h>

namespace {
// Records the transmission's interval at every write: the interval a burst
// runs under.
class WatchedLink : public FakeLink {
public:
    int Write(const QByteArray& bytes) override
    {
        intervals.push_back(watched ? watched->Interval() : 0);
        return FakeLink::Write(bytes);
    }
    Transmission* watched = nullptr;
    std::vector<int> intervals;
};

// A box that lets time pass while it is open, as a real one's message loop
// lets timers fire.
class OpenBoxes : public ScriptedPresenter {
public:
    void Show(const MessageRequest& request) override
    {
        ScriptedPresenter::Show(request);
        statusAtBox.push_back(MainStatusText());
        if (whileOpen)
            whileOpen();
    }
    std::function<void()> whileOpen;
    std::vector<QString> statusAtBox;
};

QByteArray Dwells(int n)
{
    QByteArray file;
    for (int i = 0; i < n; ++i)
        file += Bytes({'p', static_cast<uint8_t>(i)});
    return file;
}

// The job memory's reports as the commands they hold.
std::vector<QByteArray> Received(const SimulatedController& sim)
{
    std::vector<QByteArray> received;
    for (const auto& r : sim.Reports())
        if (r[0] >= 'a' && r[0] <= 'z')
            received.push_back(QByteArray(reinterpret_cast<const char*>(r.data()), CommandLength(static_cast<char>(r[0]))));
    return received;
}

// A cut of `moves` short moves of both carriages at 100 mm/min, a dwell after
// every tenth: every command differs from the one before, so one sent twice
// shows.
QByteArray CutFile(int moves)
{
    QByteArray file = Bytes({'v', 0}) + Int16ToBytes(3750) + Bytes({'f', 0});
    for (int i = 0; i < moves; ++i) {
        int64_t length = 0;
        const int32_t dx = 20 + i % 37, dy = (i % 5 - 2) * 7;
        file += BuildMove4('a', 2, dx, dx, dy, dy, 0, 0, 0, 0, length);
        if (i % 10 == 9)
            file += Bytes({'p', static_cast<uint8_t>(1 + i % 50)});
    }
    return file;
}

// A simulated controller behind the program's link on a clock whose sleeps
// run nothing, the cut with its transfer, and the panel's pause and continue.
struct CutRig {
    explicit CutRig(size_t jobMemory = 160, SimulatedMachineSetup setup = {})
    {
        setup.jobMemory = jobMemory;
        sim = std::make_unique<SimulatedController>(clock, setup);
        link = std::make_unique<SimulatedLink>(*sim);
        m.SetLink(*link);
        IdentifyMachine(m);
        ops = std::make_unique<MachineOperations>(m, Settings(), false);
    }
    bool Start(const QString& path) { return m.Cut().Adopt(path, path) && m.Cut().StartStream(); }
    HidIdentity Id() { return link->Bus().MachineId(); }
    bool HeaterOn() { return sim->Status() & 0x4u; }
    // The carriages' steps where the whole file leads.
    static std::array<int64_t, 8> Ends(const QByteArray& file)
    {
        std::array<int64_t, 8> sum{};
        for (const auto& item : cmdfile::Decode(file))
            if (item.isMove)
                for (uint8_t axis = 0; axis < 8; ++axis)
                    sum[axis] += item.move.Value(axis);
        return sum;
    }

    VirtualClock clock{VirtualClock::SleepMode::Blocks};
    std::unique_ptr<SimulatedController> sim;
    std::unique_ptr<SimulatedLink> link;
    ScriptedInput input;
    NoMachineLink none;
    Machine m{none, clock, input};
    std::unique_ptr<MachineOperations> ops;
    Transmission& tx = m.Cut().Transfer();
};

class TransmissionTest : public MachineWorldTest {
protected:
    void SetUp() override
    {
        MachineWorldTest::SetUp();
        SetMainStatusText(QString());
        link.watched = &tx;
    }
    // The cut takes the file and streams it.
    bool Start(const QString& path) { return Cut().Adopt(path, path) && Cut().StartStream(); }
    CutOwner& Cut() { return tm.machine.Cut(); }
    QString File(const QByteArray& content)
    {
        const QString path = dir.path() + "/out.cn";
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        return path;
    }
    int Gs() const { return static_cast<int>(std::count(link.writes.begin(), link.writes.end(), QByteArray("G"))); }

    ScopedTranslator translator;
    QTemporaryDir dir;
    OpenBoxes boxes;
    WatchedLink link;
    TestMachine tm{link};
    Transmission& tx = tm.machine.Cut().Transfer();
};
}  // namespace

TEST_F(TransmissionTest, AnEmptyFileStartsTheJobAndEnds)
{
    ASSERT_TRUE(Start(File({})));
    EXPECT_TRUE(tx.Running());
    tm.clock.Advance(1);
    EXPECT_EQ(link.writes, std::vector<QByteArray>{"G"});
    EXPECT_TRUE(Cut().JobRunning());
    EXPECT_FALSE(tx.Running());
    EXPECT_EQ(MainStatusText(), "Transmisja zakonczona");
    tm.clock.Advance(5000);
    EXPECT_EQ(link.writes.size(), 1u);
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(TransmissionTest, SeventeenCommandsThenGoThenTheStop)
{
    const QByteArray file = Dwells(17);
    ASSERT_TRUE(Start(File(file)));
    tx.Tick();
    ASSERT_EQ(link.writes.size(), 18u);
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(link.writes[static_cast<size_t>(i)], file.mid(2 * i, 2));
    EXPECT_EQ(link.writes[17], "G") << "G follows the 17th command";
    EXPECT_TRUE(Cut().JobRunning());
    EXPECT_TRUE(tx.Running());
    EXPECT_EQ(MainStatusText(), "przeslano 100% \\");
    tx.Tick();
    EXPECT_EQ(link.writes.size(), 18u) << "no second G";
    EXPECT_FALSE(tx.Running());

    // A shorter file gets its G at its end, once.
    link.writes.clear();
    ASSERT_TRUE(Start(File(Dwells(16))));
    tx.Tick();
    EXPECT_EQ(link.writes.size(), 16u);
    EXPECT_FALSE(Cut().JobRunning());
    tx.Tick();
    EXPECT_EQ(link.writes.size(), 17u);
    EXPECT_EQ(link.writes.back(), "G");
    EXPECT_FALSE(tx.Running());
}

TEST_F(TransmissionTest, BurstsOfAHundredUnderTheLongIntervalAndThePollWhileFull)
{
    ASSERT_TRUE(Start(File(Dwells(250))));
    EXPECT_EQ(tx.Interval(), 1);

    // The buffer full before the first burst: nothing goes, a slower poll.
    link.Put32(10, 2, 0x200);
    tm.clock.Advance(1);
    EXPECT_TRUE(link.writes.empty());
    EXPECT_EQ(tx.Interval(), 50);
    EXPECT_EQ(MainStatusText(), "przeslano 0% ");
    tm.clock.Advance(49);
    EXPECT_TRUE(link.writes.empty()) << "the full buffer is polled every 50 ms";
    link.Put32(10, 2, 0);

    const char* texts[] = {"przeslano 40% \\", "przeslano 80% |", "przeslano 100% /"};
    const size_t sent[] = {101, 201, 251};  // with the G after the 17th
    for (int burst = 0; burst < 3; ++burst) {
        tm.clock.Advance(1);
        ASSERT_EQ(link.writes.size(), sent[burst]) << "burst " << burst;
        EXPECT_EQ(MainStatusText(), texts[burst]);
        EXPECT_EQ(tx.Interval(), 1);
        EXPECT_TRUE(tx.Running());
    }
    EXPECT_EQ(link.writes[17], "G");
    EXPECT_EQ(Gs(), 1);
    for (int interval : link.intervals)
        EXPECT_EQ(interval, 1000) << "every write of a burst runs under the 1000 ms interval";
    tm.clock.Advance(1);
    EXPECT_FALSE(tx.Running());
    EXPECT_EQ(link.writes.size(), 251u);
    EXPECT_EQ(MainStatusText(), "Transmisja zakonczona");
}

TEST_F(TransmissionTest, EachCommandTakesItsLettersLength)
{
    int64_t length = 0;
    const QByteArray move = BuildMove4('a', 2, 100, 0, 50, 0, 0, 0, 0, 0, length);
    ASSERT_EQ(move.size() % 6, 0);
    const std::vector<QByteArray> commands = {
        move.mid(0, 6), Bytes({'v', 1, 0x10, 0x20}), Bytes({'r', 1, 3}), Bytes({'p', 9}), Bytes({'f', 2}),
        Bytes({'V', 2, 0x30, 0x40}), Bytes({'t', 1, 7}), Bytes({'s', 4, 1, 0, 0, 0})};
    QByteArray file;
    for (const QByteArray& c : commands)
        file += c;
    ASSERT_TRUE(Start(File(file)));
    tx.Tick();
    ASSERT_EQ(link.writes.size(), commands.size() + 0);
    EXPECT_EQ(link.writes, commands);
}

TEST_F(TransmissionTest, ALostLinkSendsThePauseAtOnceAndUntilItIsHeardThenOneBox)
{
    std::vector<QByteArray> writesAtBox;
    boxes.whileOpen = [&] {
        writesAtBox = link.writes;
        tm.clock.Advance(3000);
    };
    const auto count = [&](const QByteArray& command, size_t from) {
        return std::count(link.writes.begin() + static_cast<std::ptrdiff_t>(from), link.writes.end(), command);
    };
    link.Put32(10, 2, 0x6);  // the job works, its heater on
    link.failAtWrite = 30;   // after the G, inside the first burst
    // The job heats channel 1 itself; the heater reply is never read.
    ASSERT_TRUE(Start(File(Bytes({'r', 1, 1}) + Dwells(249))));
    tm.clock.Advance(1);
    ASSERT_EQ(link.writes.size(), 31u);
    EXPECT_EQ(link.writes.back(), "Q") << "the pause follows the failed write at once";
    EXPECT_TRUE(boxes.shown.empty()) << "the box never delays the pause";
    EXPECT_FALSE(tx.Running());
    EXPECT_FALSE(Cut().JobRunning());
    EXPECT_TRUE(Cut().PauseBeingSent());
    EXPECT_EQ(tx.DeliveredCount(), 28) << "the 29 commands before the failed one, the G not counted";

    // Reads that fail: "Q" again at each retry; once the machine had time to
    // halt, the heater off blind on the channel the job switched on, then,
    // after a second of silence, the box.
    link.replies.erase(10);
    const int ticks = CutOwner::kHaltedAfterMs / CutOwner::kPauseRetryMs;
    for (int i = 1; i < ticks; ++i)
        tm.clock.Advance(CutOwner::kPauseRetryMs);
    EXPECT_EQ(count("Q", 31), ticks - 1);
    EXPECT_EQ(count(Bytes({'R', 0, 1}), 31), 0) << "not before the machine had time to halt";
    EXPECT_TRUE(boxes.shown.empty());
    tm.clock.Advance(CutOwner::kPauseRetryMs);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, Tr("Control", "ploterBrakLacznosci"));
    EXPECT_EQ(boxes.shown[0].caption, "31");
    ASSERT_FALSE(writesAtBox.empty());
    EXPECT_EQ(writesAtBox.back(), Bytes({'R', 0, 1})) << "the heater went off before the box";
    EXPECT_GE(count(Bytes({'R', 0, 1}), 31), 3) << "and again while the box waited, unheard";
    EXPECT_EQ(count(Bytes({'R', 0, 0}), 31), 0) << "not the channel never read";
    // A job still working, its heater read off: "Q" again, no more heater-off.
    link.Put32(10, 2, 0x2);
    const size_t before = link.writes.size();
    tm.clock.Advance(CutOwner::kPauseRetryMs);
    tm.clock.Advance(CutOwner::kPauseRetryMs);
    EXPECT_EQ(count("Q", before), 2);
    EXPECT_EQ(count(Bytes({'R', 0, 1}), before), 0);

    // Paused: the point read where the carriages stand, the heater off, the
    // manual slot; no second box.
    link.Put32(10, 2, 0x40);
    const size_t paused = link.writes.size();
    tm.clock.Advance(CutOwner::kPauseRetryMs);
    ASSERT_EQ(link.writes.size(), paused + 2);
    EXPECT_EQ(link.writes[paused], Bytes({'R', 0, 1}));
    EXPECT_EQ(link.writes.back(), Bytes({'F', 2}));
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(Cut().State(), CutOwner::Phase::Paused);
    EXPECT_TRUE(Cut().Pause().has_value());
    const size_t settled = link.writes.size();
    tm.clock.Advance(10000);
    EXPECT_EQ(link.writes.size(), settled) << "nothing more of the file is sent";
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_TRUE(Cut().RestWaits());
}

TEST_F(TransmissionTest, AMachineThatDoesNotAnswerGetsItsBoxWhileThePauseGoesOn)
{
    size_t qWhileOpen = 0;
    boxes.whileOpen = [&] {
        const size_t before = link.writes.size();
        link.Put32(10, 2, 0x40);  // the machine answers again, paused
        tm.clock.Advance(500);
        qWhileOpen = static_cast<size_t>(std::count(link.writes.begin() + static_cast<std::ptrdiff_t>(before),
                                                    link.writes.end(), QByteArray("Q")));
    };
    ASSERT_TRUE(Start(File(Dwells(40))));
    link.replies.erase(10);
    tm.clock.Advance(1);
    EXPECT_EQ(link.writes, std::vector<QByteArray>{"Q"}) << "nothing of the file on a status not read";
    tm.clock.Advance(CutOwner::kLostLinkBoxMs - CutOwner::kPauseRetryMs);
    EXPECT_TRUE(boxes.shown.empty());
    tm.clock.Advance(CutOwner::kPauseRetryMs);
    ASSERT_EQ(boxes.shown.size(), 1u) << "told after a second of silence";
    EXPECT_EQ(boxes.shown[0].caption, Tr("Universal", "blad")) << "no write code for a read";
    EXPECT_EQ(boxes.statusAtBox[0], "Transmisja zakonczona");
    EXPECT_EQ(Cut().State(), CutOwner::Phase::Paused) << "the pause went on while the box waited";
    EXPECT_EQ(qWhileOpen, 0u) << "no Q once the pause is heard";
    const size_t settled = link.writes.size();
    tm.clock.Advance(5000);
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(link.writes.size(), settled);

    // A file that can't be opened is not taken for the cut, which stays.
    EXPECT_FALSE(Start(dir.path() + "/missing.cn"));
    EXPECT_FALSE(tx.Running());
    EXPECT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(Cut().State(), CutOwner::Phase::Paused);
}

TEST_F(TransmissionTest, AStrayLetterOrACutCommandStopsAsAFileError)
{
    const QString error = Tr("Control", "plikRozkazowUszkodzony");
    // A byte outside the command letters after 20 good commands: the job
    // that runs is paused first, then the file's fault told.
    link.Put32(10, 2, 0x40);
    const QString path = File(Dwells(20) + "1" + Dwells(5));
    ASSERT_TRUE(Start(path));
    tx.Tick();
    ASSERT_EQ(link.writes.size(), 22u) << "the 20 commands, the G and the pause";
    EXPECT_EQ(link.writes.back(), "Q");
    EXPECT_FALSE(tx.Running());
    tm.clock.Advance(CutOwner::kPauseRetryMs);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_TRUE(boxes.shown[0].text.startsWith(error));
    EXPECT_TRUE(boxes.shown[0].text.endsWith(path));
    EXPECT_EQ(boxes.shown[0].kind, MessageKind::Error);

    // A move record the file's end cuts short is not sent, nor the G.
    link.writes.clear();
    ASSERT_TRUE(Start(File(Dwells(3) + Bytes({'a', 1, 0, 0}))));
    tx.Tick();
    EXPECT_EQ(link.writes.size(), 3u);
    EXPECT_FALSE(Cut().JobRunning());
    EXPECT_FALSE(tx.Running());
    EXPECT_EQ(boxes.shown.size(), 2u);
    tm.clock.Advance(1000);
    EXPECT_EQ(link.writes.size(), 3u);
    EXPECT_FALSE(Cut().PauseBeingSent());
}

TEST_F(TransmissionTest, ACommandFileReachesTheControllerAsItStands)
{
    // Moves of both carriages at 100 mm/min, a memory small enough that the
    // full bit holds the bursts back.
    SimulatedMachineSetup setup;
    setup.jobMemory = 160;
    SimulatedController sim(tm.clock, setup);
    SimulatedLink simLink(sim);
    tm.machine.SetLink(simLink);

    QByteArray file = Bytes({'v', 0}) + Int16ToBytes(3750) + Bytes({'f', 0});
    for (int i = 0; i < 60; ++i) {
        int64_t length = 0;
        const int32_t dx = 40 + i, dy = (i % 3 - 1) * 30;
        file += BuildMove4('a', 2, dx, dx, dy, dy, 0, 0, 0, 0, length);
        if (i % 10 == 9)
            file += Bytes({'p', 5});
    }
    const std::vector<cmdfile::Command> commands = cmdfile::Split(file);
    ASSERT_GT(commands.size(), 300u);

    ASSERT_TRUE(Start(File(file)));
    for (int ms = 0; ms < 600000 && (tx.Running() || (sim.Status() & 0x3)); ++ms)
        tm.clock.Advance(1);
    EXPECT_FALSE(tx.Running());
    EXPECT_EQ(sim.Status() & 0x3u, 0u) << "the job has run to its end";
    EXPECT_EQ(sim.Count(SimEvent::Overrun), 0);
    EXPECT_EQ(sim.Count(SimEvent::Starvation), 0);
    EXPECT_EQ(sim.Count(SimEvent::UnknownCommand), 0);

    // The job memory got the file's commands, in order, and only those.
    std::vector<QByteArray> received;
    for (const auto& r : sim.Reports())
        if (r[0] >= 'a' && r[0] <= 'z')
            received.push_back(QByteArray(reinterpret_cast<const char*>(r.data()), CommandLength(static_cast<char>(r[0]))));
    ASSERT_EQ(received.size(), commands.size());
    for (size_t i = 0; i < commands.size(); ++i)
        EXPECT_EQ(received[i], commands[i].bytes) << "command " << i;

    // The carriages went where the file's moves lead.
    const std::vector<cmdfile::Item> items = cmdfile::Decode(file);
    for (uint8_t axis = 0; axis < 8; ++axis) {
        int64_t sum = 0;
        for (const auto& item : items)
            if (item.isMove)
                sum += item.move.Value(axis);
        EXPECT_EQ(sim.Counter(axis), sum) << "axis " << int(axis);
    }
    tm.machine.SetLink(link);
}

TEST_F(TransmissionTest, ContinueAfterALostLinkSendsExactlyTheRestOrRefusesACutTheControllerLost)
{
    const QByteArray file = CutFile(150);
    const std::vector<cmdfile::Command> commands = cmdfile::Split(file);
    const QString path = File(file);
    // Controllers that pause at once; that show the paused bit 150 ms after
    // "Q", the job bit cleared at once or kept until then; and one whose move
    // runs down 400 ms with the paused bit showing. The stream is cut by lost
    // reports, by reads failing for two seconds, by a report cut short, or by
    // the cable pulled for a second, the job kept.
    struct Pausing {
        int bitDelayMs;
        bool keepsJobBit;
        int runDownMs;
    };
    const Pausing controllers[] = {{0, false, 0}, {150, false, 0}, {150, true, 0}, {0, false, 400}};
    for (int run = 0; run < 16; ++run) {
        const Pausing p = controllers[run % 4];
        SCOPED_TRACE("controller " + std::to_string(run % 4) + ", fault " + std::to_string(run / 4));
        boxes.shown.clear();
        SimulatedMachineSetup setup;
        setup.pausedBitDelayMs = p.bitDelayMs;
        setup.jobBitUntilPaused = p.keepsJobBit;
        setup.pauseRunDownMs = p.runDownMs;
        CutRig r(160, setup);
        ASSERT_TRUE(SendCommand(r.m, Bytes({'R', 1, 1})));
        ASSERT_TRUE(r.Start(path));
        r.clock.Advance(2000);
        ASSERT_TRUE(r.tx.Running());
        if (run / 4 == 0)
            r.link->Bus().LoseWrites(r.Id(), 2);  // a command's report, and its one retry
        else if (run / 4 == 1)
            r.link->Bus().FailReads(r.Id(), 10 * 40);
        else if (run / 4 == 2)
            r.link->Bus().CutWrites(r.Id(), 1);
        else {
            r.link->SetPresent(false);
            r.clock.Schedule(1000, [&r] { r.link->SetPresent(true); });
        }
        for (int step = 0; step < 3000 && r.tx.Running(); ++step)
            r.clock.Advance(10);
        r.clock.Advance(3000);
        ASSERT_FALSE(r.tx.Running());
        EXPECT_FALSE(r.m.Cut().PauseBeingSent());
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(r.sim->Status() & 0x47u, 0x40u) << "paused, standing, the heater off";
        // The point was read where the carriages came to stand.
        ASSERT_TRUE(r.m.Cut().Pause().has_value());
        EXPECT_EQ(r.m.Cut().Pause()->positions[0], r.sim->Counter(0));
        EXPECT_EQ(r.m.Cut().Pause()->positions[1], r.sim->Counter(1));
        const size_t delivered = Received(*r.sim).size();
        EXPECT_EQ(r.tx.DeliveredCount(), static_cast<int64_t>(delivered));
        ASSERT_LT(delivered, commands.size());

        r.ops->kontynuuj();
        EXPECT_TRUE(r.tx.Running());
        for (int step = 0; step < 30000 && (r.tx.Running() || (r.sim->Status() & 0x3u)); ++step)
            r.clock.Advance(10);
        const std::vector<QByteArray> received = Received(*r.sim);
        ASSERT_EQ(received.size(), commands.size()) << "the rest, once";
        for (size_t i = 0; i < commands.size(); ++i)
            ASSERT_EQ(received[i], commands[i].bytes) << "command " << i;
        EXPECT_EQ(r.sim->Count(SimEvent::Starvation), 0);
        EXPECT_EQ(r.sim->Count(SimEvent::ResumeRefused), 0);
        const auto ends = CutRig::Ends(file);
        for (int axis = 0; axis < 8; ++axis)
            EXPECT_EQ(r.sim->Counter(axis), ends[static_cast<size_t>(axis)]) << "axis " << axis;
        EXPECT_EQ(boxes.shown.size(), 1u);
    }
    boxes.shown.clear();
    {
        // CONTINUE while the lost-link pause is still being sent does
        // nothing; once it settled, a command file rewritten in place is no
        // longer this cut's rest: nothing is heated, moved or continued.
        CutRig r;
        ASSERT_TRUE(r.Start(path));
        r.clock.Advance(2000);
        r.link->Bus().FailReads(r.Id(), SimulatedBus::kForever);
        r.clock.Advance(200);
        ASSERT_TRUE(r.m.Cut().PauseBeingSent());
        const auto sentSince = [&r](size_t from, char letter) {
            int n = 0;
            for (size_t i = from; i < r.sim->Reports().size(); ++i)
                n += r.sim->Reports()[i][0] == static_cast<uint8_t>(letter);
            return n;
        };
        size_t reports = r.sim->Reports().size();
        r.ops->kontynuuj();
        EXPECT_TRUE(boxes.shown.empty());
        EXPECT_EQ(sentSince(reports, 'K') + sentSince(reports, 'A') + sentSince(reports, 'F'), 0);
        r.link->Bus().ClearFaults(r.Id());
        r.clock.Advance(3000);
        ASSERT_EQ(r.m.Cut().State(), CutOwner::Phase::Paused);
        ASSERT_EQ(boxes.shown.size(), 1u);
        QFile rewritten(path);
        ASSERT_TRUE(rewritten.open(QIODevice::ReadWrite));
        ASSERT_TRUE(rewritten.seek(file.size() / 2));
        rewritten.write(Dwells(10));
        rewritten.close();
        reports = r.sim->Reports().size();
        r.ops->kontynuuj();
        ASSERT_EQ(boxes.shown.size(), 2u);
        EXPECT_EQ(boxes.shown[1].text, Tr("Control", "ciecieOdNowa"));
        EXPECT_EQ(r.sim->Reports().size(), reports) << "no heat, no move, no K";
        File(file);
    }
    boxes.shown.clear();
    {
        // STOP, then the controller restarts and forgets the job.
        CutRig r;
        ASSERT_TRUE(r.Start(path));
        r.clock.Advance(2000);
        ASSERT_TRUE(r.ops->wstrzymaj());
        EXPECT_FALSE(r.tx.Running()) << "nothing more of the file after STOP";
        EXPECT_TRUE(r.m.Cut().RestWaits());
        r.sim->OutputReport({'S', 11});
        r.clock.Advance(5000);
        EXPECT_FALSE(r.tx.Running());
        EXPECT_TRUE(boxes.shown.empty());
        const size_t reports = r.sim->Reports().size();
        r.ops->kontynuuj();
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, Tr("Control", "ciecieOdNowa"));
        EXPECT_FALSE(r.m.Cut().MayHoldJob());
        EXPECT_EQ(r.sim->Reports().size(), reports) << "no heat, no move, no K";
        r.clock.Advance(5000);
        EXPECT_FALSE(r.tx.Running());
        EXPECT_EQ(r.sim->Reports().size(), reports);
    }
    boxes.shown.clear();
    {
        // The whole file is in the controller when STOP's "Q" is lost: the
        // cut is paused as a lost link's, not left running behind a box.
        CutRig r(4000);
        ASSERT_TRUE(r.Start(path));
        for (int step = 0; step < 100 && r.tx.Running(); ++step)
            r.clock.Advance(10);
        ASSERT_FALSE(r.tx.Running());
        ASSERT_TRUE(r.m.Cut().JobRunning());
        r.link->Bus().LoseWrites(r.Id(), 2);
        EXPECT_FALSE(r.ops->wstrzymaj());
        EXPECT_TRUE(boxes.shown.empty()) << "the pause goes first";
        r.clock.Advance(3000);
        EXPECT_EQ(r.sim->Status() & 0x43u, 0x40u) << "paused";
        EXPECT_EQ(boxes.shown.size(), 1u);
        EXPECT_FALSE(r.m.Cut().JobRunning());
    }
}

// Seeded faults on the way to a simulated controller, through the program's
// own link, while the operator pauses and continues the cut: lost reports,
// reports delivered but called failed, failed reads short and long, STOP and
// CONTINUE among failed reads, the cable pulled during a pause, the
// controller restarted without its job. After every run the controller holds
// the file's first commands, none twice; a job it kept is cut to its end
// from the positions read (its carriages end where the file leads); one it
// lost is refused; and no box waits with the heater on once the machine
// answers.
TEST_F(TransmissionTest, UnderSeededFaultsTheControllerGetsAPrefixOfTheFileAndNothingTwice)
{
    const QByteArray file = CutFile(400);
    const std::vector<cmdfile::Command> commands = cmdfile::Split(file);
    const auto ends = CutRig::Ends(file);
    const QString path = File(file);
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        boxes.shown.clear();
        CutRig r;
        bool heaterAtBox = false, reset = false, unplugged = false;
        // The operator reads each box for two seconds, the link riding out
        // meanwhile whatever it was doing.
        boxes.whileOpen = [&] {
            r.link->Bus().ClearFaults(r.Id());
            r.clock.Advance(2000);
            if (r.sim->OnBus() && !unplugged && !r.m.Cut().PauseBeingSent() && r.HeaterOn())
                heaterAtBox = true;
        };
        const auto unplugFor = [&](int ms) {
            unplugged = true;
            r.link->SetPresent(false);
            r.clock.Schedule(ms, [&] {
                r.link->SetPresent(true);
                unplugged = false;
            });
        };
        ASSERT_TRUE(SendCommand(r.m, Bytes({'R', 1, 1})));
        ASSERT_TRUE(r.Start(path));
        bool refused = false;
        int step = 0;
        for (; step < 60000; ++step) {
            r.clock.Advance(10);
            const uint32_t status = r.sim->OnBus() && !unplugged ? r.sim->Status() : 0;
            const bool paused = status & 0x40u;
            if (!r.tx.Running() && !r.m.Cut().PauseBeingSent() && !unplugged && r.sim->OnBus()) {
                if (r.m.Cut().RestWaits() && !paused && !(status & 0x2u)) {
                    // The controller lost the job: CONTINUE must refuse it.
                    const size_t reports = r.sim->Reports().size();
                    r.ops->kontynuuj();
                    ASSERT_FALSE(boxes.shown.empty());
                    EXPECT_EQ(boxes.shown.back().text, Tr("Control", "ciecieOdNowa"));
                    EXPECT_EQ(r.sim->Reports().size(), reports) << "nothing sent";
                    refused = true;
                    break;
                }
                if (!paused && !(status & 0x3u) && Received(*r.sim).size() == commands.size())
                    break;  // cut to its end
            }
            if (paused && !r.m.Cut().PauseBeingSent() && !unplugged && rng() % 20 == 0) {
                // CONTINUE, at times on a read that fails.
                r.link->Bus().ClearFaults(r.Id());
                if (rng() % 3 == 0)
                    r.link->Bus().FailReads(r.Id(), 10);
                r.ops->kontynuuj();
                continue;
            }
            if (rng() % 1000 >= 8)
                continue;
            const HidIdentity id = r.Id();
            switch (rng() % 8) {
            case 0: r.link->Bus().LoseWrites(id, 1 + static_cast<int>(rng() % 2)); break;
            case 1: r.link->Bus().FailDeliveredWrites(id, 1); break;
            case 2: r.link->Bus().FailReads(id, 1 + static_cast<int>(rng() % 9)); break;
            case 3: r.link->Bus().FailReads(id, 10 * (1 + static_cast<int>(rng() % 40))); break;
            case 4:
                if (status & 0x2u) {
                    // STOP, at times among failed reads.
                    r.link->Bus().ClearFaults(id);
                    if (rng() % 2)
                        r.link->Bus().FailReads(id, 10);
                    (void)r.ops->wstrzymaj();
                    if (rng() % 2)
                        r.link->Bus().FailReads(id, 10 * (1 + static_cast<int>(rng() % 5)));
                }
                break;
            case 5:
            case 6:
                if (paused && !unplugged)
                    unplugFor(300 + static_cast<int>(rng() % 3000));
                break;
            default:
                // Only some seeds meet a controller that restarts (its power
                // cut while it cuts or stands paused).
                if (seed % 4 == 3 && (status & 0x42u) && !reset) {
                    reset = true;
                    r.sim->OutputReport({'S', 11});
                }
            }
        }
        ASSERT_LT(step, 60000) << "no hang";
        const std::vector<QByteArray> received = Received(*r.sim);
        ASSERT_LE(received.size(), commands.size());
        for (size_t i = 0; i < received.size(); ++i)
            ASSERT_EQ(received[i], commands[i].bytes) << "command " << i;
        EXPECT_EQ(r.sim->Count(SimEvent::Overrun), 0);
        EXPECT_EQ(r.sim->Count(SimEvent::Starvation), 0) << "a paused job never ran out of commands";
        EXPECT_EQ(r.sim->Count(SimEvent::ResumeRefused), 0) << "K only at the paused position";
        EXPECT_FALSE(heaterAtBox) << "no box waits with the heater on";
        if (refused) {
            EXPECT_TRUE(reset);
        } else {
            for (int axis = 0; axis < 8; ++axis)
                EXPECT_EQ(r.sim->Counter(axis), ends[static_cast<size_t>(axis)]) << "axis " << axis;
        }
    }
}
