// A seeded simulation of the operator and of faults against the simulated
// controller, through the program's own USB link, on virtual time. A random
// operator starts two different jobs, stops them by every route, continues,
// jogs with held keys (auto-repeat, releases a wait took), moves the wires to
// coordinates and base points, closes the program and answers every question
// either way; meanwhile reads fail, reports are lost or cut short, the cable
// is pulled, the controller restarts, and it pauses at once, late or running
// down. After every step the invariants of a cut hold. A failure names its
// seed; PELV_SIM_SEED=<seed> replays that one alone.
#include "app/Globals.h"
#include "app/MessageBoxes.h"
#include "app/Settings.h"
#include "app/Translator.h"
#include "job/CutState.h"
#include "job/Job.h"
#include "machine/BasePoints.h"
#include "machine/Bytes.h"
#include "machine/CommandLayer.h"
#include "machine/ControlPanel.h"
#include "machine/CutOwner.h"
#include "machine/CutStart.h"
#include "machine/HeaterOffUnderBoxes.h"
#include "machine/MachineConstants.h"
#include "machine/MachineState.h"
#include "machine/MoveCommands.h"
#include "machine/MoveWindow.h"
#include "machine/PanelInput.h"
#include "machine/ProgramClose.h"
#include "machine/SimulatedController.h"
#include "machine/WireSelection.h"
#include "tests/support/CommandFile.h"
#include "tests/support/SimulatedLink.h"
#include "tests/support/TestMachine.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {
constexpr uint32_t kMoving = 0x1, kJob = 0x2, kHeater = 0x4, kPaused = 0x40, kHomed = 0x40000;

// The machine state the simulation watches for fields zeroed by a failed read.
struct Fields {
    std::vector<int64_t> values;
    static Fields Of(const tplotstate& p)
    {
        return {{p.StatusFlags, p.FrontX, p.FrontY, p.BackX, p.BackY, p.SideX, p.SideY, p.TableTurnSteps,
                 p.SpindleTurnSteps, p.SpeedSlot, p.SelectedSpeed, p.SlotSpeeds[0], p.SlotSpeeds[1], p.SlotSpeeds[2],
                 p.SlotSpeeds[3], p.HeaterChannel, p.HeaterPower, p.TensionSet, FirmwareMajor, FirmwareMinor}};
    }
};

// The program's link, watched: every write with its result, and the machine
// state around every read that failed.
class WatchedLink : public ControllerLink {
public:
    explicit WatchedLink(ControllerLink& inner) : m_inner(inner) {}
    bool MachineFound() override { return m_inner.MachineFound(); }
    int Write(const QByteArray& report) override
    {
        CheckFields();
        if (beforeWrite)
            beforeWrite(report);
        const int code = m_inner.Write(report);
        writes.push_back(report);
        if (onWritten)
            onWritten(report, code);
        lastWriteFailed = code != 0;
        return code;
    }
    int ReadString(int index) override
    {
        ++reads;
        if (counting && counting())
            ++operatorReads;
        CheckFields();
        // A read in the middle of an exchange fails: this many more first.
        if (failAfter >= 0 && failAfter-- == 0 && failRead)
            failRead();
        const int code = m_inner.ReadString(index);
        if (code != 0) {
            m_failedRead = true;
            m_before = Fields::Of(PlotState);
        }
        return code;
    }
    const ReplyBlock& Reply() const override { return m_inner.Reply(); }
    void SetLinkChanged(std::function<void(bool)> hook) override { m_inner.SetLinkChanged(std::move(hook)); }
    bool DeviceStrings(QString& v, QString& p, QString& s) override { return m_inner.DeviceStrings(v, p, s); }

    // After a read that failed, no field the reader left may have become 0.
    void CheckFields()
    {
        if (!m_failedRead)
            return;
        m_failedRead = false;
        const Fields now = Fields::Of(PlotState);
        for (size_t i = 0; i < now.values.size(); ++i)
            if (m_before.values[i] != 0 && now.values[i] == 0)
                zeroedFields.push_back(static_cast<int>(i));
    }

    std::vector<QByteArray> writes;
    int64_t reads = 0, operatorReads = 0;
    int failAfter = -1;
    std::function<void()> failRead;
    std::function<bool()> counting;
    bool lastWriteFailed = false;
    std::vector<int> zeroedFields;
    std::function<void(const QByteArray&)> beforeWrite;
    std::function<void(const QByteArray&, int)> onWritten;

private:
    ControllerLink& m_inner;
    bool m_failedRead = false;
    Fields m_before;
};

// One run of the simulation. Violations are collected as text.
class Simulation : public ScriptedPresenter {
public:
    explicit Simulation(uint32_t seed) : m_rng(seed)
    {
        SimulatedMachineSetup setup;
        setup.jobMemory = 160;
        // Controllers that pause at once, show the paused bit late (with or
        // without the job bit until then), or run down with it showing.
        switch (m_rng() % 4) {
        case 1: setup.pausedBitDelayMs = 150; break;
        case 2:
            setup.pausedBitDelayMs = 150;
            setup.jobBitUntilPaused = true;
            break;
        case 3: setup.pauseRunDownMs = 300; break;
        default: break;
        }
        sim = std::make_unique<SimulatedController>(clock, setup);
        simLink = std::make_unique<SimulatedLink>(*sim);
        link = std::make_unique<WatchedLink>(*simLink);
        m.SetLink(*link);
        IdentifyMachine(m);
        panel = std::make_unique<ControlPanel>(m, Settings(), false);
        // The panel's window shows at times: its refresh reads the machine
        // every tick.
        panel->SetWindow({[this] { return m_panelShown; }, [] { return false; }, [this] { m_panelShown = false; }});
        PanelHooks hooks;
        hooks.Start1Click = [this] { Start(StartSource::MachineKey, m_lastJob); };
        hooks.Wstrzymaj1Click = [this] { Stop([this] { MakeCut().Wstrzymaj1Click(); }); };
        hooks.Kontynuacja1Click = [this] { Operating([this] { MakeCut().Kontynuacja1Click(); }); };
        panel->SetHooks(hooks);
        panel->Create();
        // Fast manual moves: the waits poll the machine every millisecond.
        panel->VScrollChange(3000);
        keys = std::make_unique<PanelInput>(m, Settings(), *panel);
        // The program's boxes, as the main window installs them.
        guard = std::make_unique<HeaterOffUnderBoxes>(m, this);
        SetMessagePresenter(guard.get());
        link->counting = [this] { return m_operating > 0; };
        link->onWritten = [this](const QByteArray& c, int code) {
            if (std::getenv("PELV_SIM_TRACE") && (c[0] < 'a' || c[0] > 'z'))
                Note("write " + c.toHex().toStdString() + (code ? " failed" : "") +
                     (m_operating ? " (operator)" : ""));
        };
        link->beforeWrite = [this](const QByteArray& c) {
            // A manual move goes out only while the operator asked for one.
            if (c[0] == 'A' && static_cast<uint8_t>(c[1]) == 0xFF && m_operating == 0)
                Violation("a move went out with no operator action");
        };
    }
    int64_t OperatorReads() const { return link->operatorReads; }
    ~Simulation() override
    {
        SetMessagePresenter(this);
        keys.reset();
        panel.reset();
    }

    void Setup(TJob& a, TJob& b, const QString& basePoints)
    {
        m_jobs = {&a, &b};
        m_basePoints = std::make_unique<BasePoints>(basePoints);
        Home();
    }

    // Homed, the side wire 50 mm up, the front and back wires 60 mm above it.
    void Home()
    {
        // Manual moves at 3000 mm/min, as the operator's speed slider sets them:
        // every millisecond of a move is polled.
        (void)SendCommand(m, Bytes({'V', 2}) +
                                 Int16ToBytes(static_cast<int16_t>(CutSpeedToPeriod(3000) / SpeedDivisor)));
        Operating([this] { panel->Operations().bazujClick(); });
        clock.Advance(2000);
        Operating([this] { (void)panel->Operations().gotopointKreuz(true, 2, 150, 150, 0, 110, 110, 50, 0, 0); });
        clock.Advance(1000);
        m_lostPlace = !(sim->Status() & kHomed) || sim->Counter(6) != 5000;
    }

    void Step(int step)
    {
        m_step = step;
        // A controller that restarted lost its place: homed again first,
        // once no cut of the program's is held (homing would move the wires
        // of a paused one away from all its axes' paused positions).
        if (m_lostPlace && Plugged() && m.Cut().State() == CutOwner::Phase::None)
            Home();
        const uint32_t r = m_rng() % 1000;
        Note("action " + std::to_string(r) + " phase " + std::to_string(static_cast<int>(m.Cut().State())) +
             " status " + std::to_string(sim->OnBus() ? sim->Status() : 0));
        if (r < 250)
            clock.Advance(10 + m_rng() % 500);
        else if (r < 300)
            Start(StartSource::MenuOrButton, static_cast<int>(m_rng() % 2));
        else if (r < 310)
            sim->PressKey(MachineKey::Start);
        else if (r < 340)
            Stop([this] { MakeCut().Wstrzymaj1Click(); });
        else if (r < 360)
            Stop([this] { panel->Operations().kstopClick(); });
        else if (r < 380)
            sim->PressKey(MachineKey::Stop);
        else if (r < 430)
            Operating([this] { MakeCut().Kontynuacja1Click(); });
        else if (r < 450)
            sim->PressKey(MachineKey::Continue);
        else if (r < 560)
            HoldJogKey();
        else if (r < 590)
            MoveWindow();
        else if (r < 610)
            BasePointGo();
        else if (r < 630)
            Close();
        else if (r < 640)
            PlaceWires();
        else if (r < 645)
            HomeKey();
        else if (r < 650)
            m_panelShown = !m_panelShown;
        else
            Fault(r);
        clock.Advance(m_rng() % 200);
        Check();
    }

    // The clock and the devices on it.
    VirtualClock clock{VirtualClock::SleepMode::Blocks};
    std::unique_ptr<SimulatedController> sim;
    std::unique_ptr<SimulatedLink> simLink;
    std::unique_ptr<WatchedLink> link;
    ScriptedInput input;
    NoMachineLink none;
    Machine m{none, clock, input};
    std::unique_ptr<ControlPanel> panel;
    std::unique_ptr<PanelInput> keys;
    std::unique_ptr<HeaterOffUnderBoxes> guard;
    std::vector<std::string> violations;
    std::vector<std::string> trace;

private:
    CutStart MakeCut() { return CutStart(m, Settings(), WireSelection(), panel->Operations()); }

    void Violation(const std::string& what)
    {
        if (violations.size() < 10)
            violations.push_back("step " + std::to_string(m_step) + " at " + std::to_string(clock.NowMs()) + " ms: " +
                                 what);
    }
    // What happened lately, told with a violation.
    void Note(const std::string& what)
    {
        trace.push_back(std::to_string(m_step) + "@" + std::to_string(clock.NowMs()) + " " + what);
        if (trace.size() > 80)
            trace.erase(trace.begin());
    }

    // What the operator does may move the wires (a jog, a move, the start's
    // positioning, the way back of continue).
    template <typename F>
    void Operating(F&& action)
    {
        ++m_operating;
        action();
        --m_operating;
    }

    bool Plugged() const { return !m_unplugged && sim->OnBus(); }

    // ---- the operator ----

    void Start(StartSource source, int which)
    {
        m_lastJob = which;
        TJob* job = m_jobs[static_cast<size_t>(which)];
        bool started = false;
        Operating([&] { started = MakeCut().Start1Click({job}, job, source, false); });
        if (started) {
            // The cut's file, as the controller must get it after the "C" of
            // this start.
            size_t c = sim->Reports().size();
            while (c > 0 && sim->Reports()[c - 1][0] != 'C')
                --c;
            if (c == 0)
                Violation("a start streams without clearing the controller");
            m_fileOfClear[c - 1] = cmdfile::Split(cmdfile::ReadFile(ProgramDir + "out.cn"));
        }
    }

    // STOP by any route: "Q" is the first thing on the wire, before any box.
    template <typename F>
    void Stop(F&& route)
    {
        const size_t at = link->writes.size();
        const size_t boxes = shown.size() + asked.size();
        m_stopAt = at;
        m_stopBoxes = boxes;
        Operating(route);
        m_stopAt = SIZE_MAX;
        if (link->writes.size() <= at || link->writes[at] != "Q")
            Violation("STOP did not send \"Q\" first");
    }

    void HoldJogKey()
    {
        static constexpr int keyCodes[] = {PanelKey::Left,     PanelKey::Right,    PanelKey::Up,      PanelKey::Down,
                                           PanelKey::Pad1,     PanelKey::Pad1 + 2, PanelKey::Pad1 + 6, PanelKey::Pad9};
        const int key = keyCodes[m_rng() % std::size(keyCodes)];
        Operating([&] { keys->KeyDown(key, {}, false); });
        const bool jogged = keys->Jogging();
        // Held: the X server repeats the key after 660 ms, 25 times a second;
        // some of the repeats arrive while a wait takes the input.
        const int heldMs = 20 + static_cast<int>(m_rng() % 1000);
        for (int t = 0; t < heldMs; t += 40) {
            clock.Advance(40);
            if (t < 660)
                continue;
            if (m_rng() % 3 == 0) {
                input.queue.push_back(PendingInput::Other);
            } else {
                Operating([&] {
                    keys->KeyUp(key, {}, true);
                    keys->KeyDown(key, {}, true);
                });
            }
        }
        if (m_rng() % 4 == 0) {
            // The release comes while a wait takes the input.
            input.queue.push_back(PendingInput::Release);
            while (input.TakePending() != PendingInput::None) {
            }
            Operating([&] { clock.Advance(2 * PanelInput::kReleaseCheckMs + 10); });
        } else {
            Operating([&] { keys->KeyUp(key, {}, false); });
        }
        input.queue.clear();
        // The wire stops at the release, or at once when a wait took it, or
        // as soon as a link that failed at the release is back.
        clock.Advance(2 * PanelInput::kReleaseCheckMs + 10);
        const uint32_t status = Plugged() ? sim->Status() : 0;
        if (jogged && (status & kMoving) && !(status & kJob) && !link->lastWriteFailed)
            Violation("a jog runs on after its key was let go");
    }

    // The Home key homes every carriage, the side wire's with the others:
    // the wires are placed apart again afterwards. Not during a paused cut,
    // whose continue drives back only the wires that cut.
    void HomeKey()
    {
        if (m.Cut().State() == CutOwner::Phase::Paused)
            return;
        Operating([this] { keys->KeyDown(PanelKey::Home, {}, false); });
        m_lostPlace = true;
    }

    void MoveWindow()
    {
        // Near where the wires stand: every millisecond of a move is polled.
        const int item = static_cast<int>(m_rng() % 2);
        const double x = item == 0 ? 140 + m_rng() % 21 : static_cast<double>(m_rng() % 21) - 10;
        const double y = item == 0 ? 55 + m_rng() % 76 : static_cast<double>(m_rng() % 21) - 10;
        Operating([&] { MoveWindowExecute(m, Settings(), WireSelection(), item, x, y, 0); });
    }

    void BasePointGo()
    {
        m_basePoints->lista = {BasePointLine(140 + m_rng() % 21, 55 + m_rng() % 76, 0)};
        m_basePoints->listaClick(0);
        Operating([&] { (void)m_basePoints->ustawClick(m, panel->Operations(), 0); });
    }

    // The wires back where a job fits: front and back at (150, 110) mm.
    void PlaceWires()
    {
        Operating([&] { MoveWindowExecute(m, Settings(), WireSelection(), 0, 150, 110, 0); });
    }

    void Close()
    {
        const size_t questions = asked.size();
        const bool holds = Plugged() && (sim->Status() & (kJob | kPaused));
        const CutOwner::Phase phase = m.Cut().State();
        if (ProgramMayClose(m) && asked.size() == questions && (holds || phase != CutOwner::Phase::None))
            Violation("the program closed without asking while the controller could hold a job");
    }

    // ---- faults ----

    void Fault(uint32_t r)
    {
        const HidIdentity id = simLink->Bus().MachineId();
        switch (r % 9) {
        case 0: simLink->Bus().FailReads(id, 1 + static_cast<int>(m_rng() % 50)); break;
        case 1:
            // Some reads on, one fails: in the middle of whatever reads then.
            link->failAfter = static_cast<int>(m_rng() % 8);
            link->failRead = [this, id] { simLink->Bus().FailReads(id, 10); };
            break;
        case 2: simLink->Bus().LoseWrites(id, 1 + static_cast<int>(m_rng() % 2)); break;
        case 3: simLink->Bus().FailDeliveredWrites(id, 1); break;
        case 4: simLink->Bus().CutWrites(id, 1); break;
        case 5:
            if (!m_unplugged) {
                // The cable out for a while, the job kept.
                m_unplugged = true;
                simLink->SetPresent(false);
                clock.Schedule(100 + static_cast<int>(m_rng() % 3000), [this] {
                    simLink->SetPresent(true);
                    m_unplugged = false;
                });
            }
            break;
        case 6:
            // The controller restarts and loses its job (rarely).
            if (m_rng() % 8 == 0 && sim->OnBus()) {
                sim->OutputReport({'S', 11});
                m_lostPlace = true;
            }
            break;
        case 7:
            // The command file rewritten in place while the cut is paused.
            if (m.Cut().State() == CutOwner::Phase::Paused && m_rng() % 2 == 0) {
                QFile file(ProgramDir + "out.cn");
                if (file.open(QIODevice::ReadWrite) && file.size() > 10) {
                    file.seek(file.size() / 2);
                    file.write(Bytes({'p', 9}));
                }
            }
            break;
        default: clock.Advance(m_rng() % 1000); break;
        }
    }

    // ---- the invariants ----

    void Check()
    {
        link->CheckFields();
        // A cut that cuts keeps its wire hot: nothing the program does while
        // it runs drags it cold through the material (its own file's heater
        // commands aside, which switch it off only at its end).
        const uint32_t s = Plugged() ? sim->Status() : 0;
        if ((s & kJob) && (s & kMoving) && !(s & kPaused) && !(s & kHeater)) {
            if (m_coldSince < 0)
                m_coldSince = clock.NowMs();
            else if (clock.NowMs() - m_coldSince > 3000)
                Violation("a cut runs on with a cold wire");
        } else {
            m_coldSince = -1;
        }
        for (int field : link->zeroedFields)
            Violation("machine state field " + std::to_string(field) + " became 0 on a failed read");
        link->zeroedFields.clear();
        CheckReceived();
        // Where the carriages are is known only once they are homed: after a
        // restart of the controller nothing keeps them apart.
        if (!Plugged() || m_lostPlace || !(sim->Status() & kHomed))
            return;
        // Manual moves and the cuts keep the front and back wires 10 mm
        // above the side wire, inside the travel.
        const int32_t front = sim->Counter(1), back = sim->Counter(5), side = sim->Counter(6);
        if (front - side < 999 || back - side < 999)
            Violation("a wire came within 10 mm of the side wire: front " + std::to_string(front) + ", back " +
                      std::to_string(back) + ", side " + std::to_string(side));
        if (sim->Count(SimEvent::TravelLimit) != 0)
            Violation("a move ran into the end of travel");
        if (sim->Count(SimEvent::ResumeRefused) != m_resumeRefused) {
            m_resumeRefused = sim->Count(SimEvent::ResumeRefused);
            Violation("\"K\" away from the paused position");
        }
    }

    // Each cut's commands reached the controller as a prefix of its own file,
    // nothing twice, nothing of another job.
    void CheckReceived()
    {
        const auto& reports = sim->Reports();
        for (; m_checked < reports.size(); ++m_checked) {
            const auto& r = reports[m_checked];
            if (r[0] == 'C') {
                m_segment = m_checked;
                m_inSegment = 0;
                continue;
            }
            if (r[0] < 'a' || r[0] > 'z')
                continue;
            const auto file = m_fileOfClear.find(m_segment);
            const QByteArray got(reinterpret_cast<const char*>(r.data()), CommandLength(static_cast<char>(r[0])));
            if (file == m_fileOfClear.end() || m_inSegment >= file->second.size() ||
                file->second[m_inSegment].bytes != got) {
                Violation("command " + std::to_string(m_inSegment) + " after the clear at report " +
                          std::to_string(m_segment) + " is not the cut's own");
                m_inSegment = SIZE_MAX / 2;
            }
            ++m_inSegment;
        }
    }

    // ---- the boxes ----

    void AtBox(const MessageRequest& request)
    {
        Note("box " + request.text.left(40).toStdString());
        if (m_stopAt != SIZE_MAX && link->writes.size() <= m_stopAt)
            Violation("a box before STOP's \"Q\": " + request.text.toStdString());
        // No wire stands hot while the operator reads, unless a cut runs or
        // is being loaded (or the machine can't be told: its cable is out, a
        // write just failed).
        if (Plugged() && !link->lastWriteFailed && !m.Cut().Streaming()) {
            const uint32_t s = sim->Status();
            if ((s & kHeater) && !((s & kJob) && !(s & kPaused)))
                Violation("the heater is on while a box waits: " + request.text.toStdString());
        }
        // The operator reads it; the program's timers run meanwhile.
        clock.Advance(m_rng() % 800);
    }

public:
    void Show(const MessageRequest& request) override
    {
        ScriptedPresenter::Show(request);
        AtBox(request);
    }
    int Ask(const MessageRequest& request) override
    {
        asked.push_back(request);
        AtBox(request);
        switch (request.buttons) {
        case MessageButtons::YesNo:
        case MessageButtons::YesNoCancel:
        case MessageButtons::YesCancel: return m_rng() % 2 ? mrYes : mrNo;
        default: return m_rng() % 2 ? mrOk : mrCancel;
        }
    }

private:
    std::mt19937 m_rng;
    std::vector<TJob*> m_jobs;
    std::unique_ptr<BasePoints> m_basePoints;
    int m_lastJob = 0;
    int m_operating = 0;
    int m_step = 0;
    bool m_unplugged = false;
    bool m_lostPlace = false;
    bool m_panelShown = false;
    int64_t m_coldSince = -1;
    size_t m_stopAt = SIZE_MAX, m_stopBoxes = 0;
    int m_resumeRefused = 0;
    std::map<size_t, std::vector<cmdfile::Command>> m_fileOfClear;
    size_t m_checked = 0, m_segment = SIZE_MAX, m_inSegment = 0;
};

class CutSimulationTest : public MachineWorldTest {
protected:
    void SetUp() override
    {
        MachineWorldTest::SetUp();
        WireSelection() = TsterModel();
        Settings().SetChecked("AddFrame", false);
        Settings().SetValue("szybkoscObrobki", 1200);
        Settings().SetValue("PrzeSpeed", 3000);
        Settings().SetValue("CzasRozgrzewania", 200);
        PointTolerance = 10.0;
        JobFileMode = 32;
    }
    void TearDown() override
    {
        WireSelection() = TsterModel();
        MachineWorldTest::TearDown();
    }
    ScopedTranslator translator;
    TempProgramDir dir{false};
};
}  // namespace

TEST_F(CutSimulationTest, EveryCutKeepsItsInvariantsUnderARandomOperatorAndFaults)
{
    TJob a, b;
    ASSERT_TRUE(a.Load(dir.Write("a.plt", QByteArray::fromStdString(HpglPolygon(40, 4000, 4000, 800))), 255));
    ASSERT_TRUE(b.Load(dir.Write("b.plt", QByteArray::fromStdString(HpglPolygon(24, 4000, 4000, 1200))), 255));
    uint32_t first = 1, last = 20;
    int steps = 5000;
    if (const char* seed = std::getenv("PELV_SIM_SEED")) {
        first = last = static_cast<uint32_t>(std::strtoul(seed, nullptr, 10));
    }
    if (const char* count = std::getenv("PELV_SIM_SEEDS")) {
        last = first + static_cast<uint32_t>(std::strtoul(count, nullptr, 10)) - 1;
    }
    for (uint32_t seed = first; seed <= last; ++seed) {
        WireSelection() = TsterModel();
        PlotState = tplotstate();
        // The arms' level check before continue and the button jogs comes
        // with the second power output.
        Settings().SetItemIndex("PowerOutput", seed % 3 == 0 ? 1 : 0);
        Simulation s(seed);
        s.Setup(a, b, dir.File("base.txt"));
        for (int step = 0; step < steps && s.violations.empty(); ++step)
            s.Step(step);
        if (std::getenv("PELV_SIM_COUNT"))
            std::printf("seed %u: %lld reads (%lld by the operator's calls), %zu writes, %lld ms\n", seed,
                        static_cast<long long>(s.link->reads), static_cast<long long>(s.OperatorReads()),
                        s.link->writes.size(), static_cast<long long>(s.clock.NowMs()));
        std::ostringstream told;
        for (const std::string& v : s.violations)
            told << "\n  " << v;
        if (!s.violations.empty() && std::getenv("PELV_SIM_TRACE"))
            for (const std::string& t : s.trace)
                told << "\n    " << t;
        EXPECT_TRUE(s.violations.empty()) << "seed " << seed << " (replay: PELV_SIM_SEED=" << seed << ")"
                                          << told.str();
    }
}
