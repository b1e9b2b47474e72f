/*
 * Drives PanelInput and ControlPanel against a SimulatedController reached through a SimulatedLink
 * on a VirtualClock, and judges each action by counting the controller's reports by their first
 * letter. The fixture builds the controller, then the link, then the panel, then the PanelInput
 * that refers to the panel, and tears them down in the reverse order. The tests cover held and
 * auto-repeated jog keys, lost releases and failed status reads, keys during a working job, the
 * Ctrl slow jog, keypad speed steps and a machine without a side X axis. A last test checks the
 * speed slider's label and step table.
 */
#include "app/Translator.h"
#include "machine/Bytes.h"
#include "machine/CommandLayer.h"
#include "machine/ControlPanel.h"
#include "machine/CutOwner.h"
#include "machine/MoveWindow.h"
#include "machine/PanelInput.h"
#include "machine/SimulatedController.h"
#include "machine/WireSelection.h"
#include "tests/support/SimulatedLink.h"
#include "tests/support/TestMachine.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {
using namespace PanelKey;

// The panel's keys and buttons on a simulated two-wire machine.
class PanelInputTest : public MachineWorldTest {
protected:
    void SetUp() override
    {
        MachineWorldTest::SetUp();
        // The wire selection is global; it is set here and again in TearDown so no test inherits
        // another's choice.
        WireSelection() = TsterModel();
        sim = std::make_unique<SimulatedController>(clock, SimulatedMachineSetup{});
        // The link holds *sim, so the controller must exist first; m stays on the `none` link
        // until SetLink.
        link = std::make_unique<SimulatedLink>(*sim);
        m.SetLink(*link);
        Build(false);
    }
    void TearDown() override
    {
        // PanelInput refers to the panel it was built on, so it goes before the panel.
        keys.reset();
        panel.reset();
        WireSelection() = TsterModel();
        MachineWorldTest::TearDown();
    }
    void Build(bool noXSide)
    {
        // The old PanelInput is dropped before its panel is replaced, so it never outlives the
        // ControlPanel it refers to.
        keys.reset();
        panel = std::make_unique<ControlPanel>(m, Settings(), noXSide);
        panel->SetWindow({[] { return true; }, [] { return false; }, [] {}});
        panel->Create();
        keys = std::make_unique<PanelInput>(m, Settings(), *panel);
    }
    int Sent(char letter) const
    {
        // Counts every report since the controller was made, so the tests take a count first and
        // compare differences.
        int n = 0;
        for (const auto& r : sim->Reports())
            n += r[0] == static_cast<uint8_t>(letter);
        return n;
    }
    bool Moving()
    {
        EXPECT_TRUE(ReadStatus(m));
        return PlotState.Moving();
    }
    // The jog speed the controller runs now.
    uint16_t SlotPeriod()
    {
        EXPECT_TRUE(ReadStatus(m));
        return sim->SlotPeriod(PlotState.SpeedSlot);
    }

    VirtualClock clock;
    ScriptedInput input;
    NoMachineLink none;
    // m takes clock, input and none at construction, so those fields are declared above it.
    Machine m{none, clock, input};
    std::unique_ptr<SimulatedController> sim;
    std::unique_ptr<SimulatedLink> link;
    std::unique_ptr<ControlPanel> panel;
    std::unique_ptr<PanelInput> keys;
};

TEST_F(PanelInputTest, AHeldKeyJogsOnceAndEveryEndOfItStopsItOnce)
{
    // 'A' reports are moves and 'Y' reports are stops; both counts are baselines for the
    // differences below.
    int moves = Sent('A'), stops = Sent('Y');
    EXPECT_TRUE(keys->KeyDown(Left, {}, false));
    const int jog = Sent('A') - moves;
    EXPECT_GT(jog, 0);
    // Half a second on the clock lets the jog start before the status is read.
    clock.Advance(500);
    EXPECT_TRUE(Moving());
    // Auto-repeat: presses and releases while the key is held change nothing.
    for (int i = 0; i < 3; ++i) {
        // The true flag marks auto-repeat; such events neither start nor stop a jog.
        keys->KeyUp(Left, {}, true);
        keys->KeyDown(Left, {}, true);
    }
    EXPECT_EQ(Sent('A') - moves, jog);
    EXPECT_EQ(Sent('Y'), stops);
    keys->KeyUp(Left, {}, false);
    EXPECT_EQ(Sent('Y'), stops + 1);
    EXPECT_FALSE(Moving());
    keys->KeyUp(Left, {}, false);
    EXPECT_EQ(Sent('Y'), stops + 1) << "a release with no jog stops nothing";

    // The panel loses the focus mid-jog.
    keys->KeyDown(Pad1 + 7, {}, false);
    EXPECT_TRUE(keys->Jogging());
    // Losing the focus sends the stop itself, so the release that follows finds no jog and sends
    // nothing.
    keys->FocusLost();
    EXPECT_EQ(Sent('Y'), stops + 2);
    keys->KeyUp(Pad1 + 7, {}, false);
    EXPECT_EQ(Sent('Y'), stops + 2);

    // A release whose status can't be read still stops the wire, unread.
    {
        ScriptedPresenter boxes;
        keys->KeyDown(Left, {}, false);
        clock.Advance(200);
        // Ten failed reads cover the status read the release makes; the stop still goes out and
        // one box is shown.
        link->Bus().FailReads(link->Bus().MachineId(), 10);
        keys->KeyUp(Left, {}, false);
        EXPECT_EQ(Sent('Y'), stops + 3);
        EXPECT_EQ(boxes.shown.size(), 1u);
        EXPECT_FALSE(Moving());
    }
    // Moves the baseline up by one so later counts read on from the block: stops + 3 below is the
    // first baseline plus four.
    stops += 1;

    // A wait that drops input took the release of a running button jog: the
    // next look stops it.
    keys->ButtonDown(JogButton::kr, true);
    ASSERT_TRUE(keys->Jogging());
    // Both pending inputs are taken and dropped, so the Release never reaches PanelInput; only the
    // check after kReleaseCheckMs finds the button up and stops the jog.
    input.queue = {PendingInput::Other, PendingInput::Release};
    input.TakePending();
    input.TakePending();
    clock.Advance(PanelInput::kReleaseCheckMs);
    EXPECT_EQ(Sent('Y'), stops + 3);
    EXPECT_FALSE(Moving()) << "a lost release jogged on to the end of travel";

    // The jog's own wait for the machine to stand took the release.
    int64_t length = 0;
    // A move already running makes the jog wait for the machine to stand; the queued Release is
    // taken in that wait, so the key ends with a stop and no jog.
    ASSERT_TRUE(SendCommand(m, BuildMove4('A', SpeedDivisor, 2000, 2000, 0, 0, 0, 0, 0, 0, length)));
    input.queue = {PendingInput::Release};
    keys->KeyDown(Right, {}, false);
    EXPECT_FALSE(keys->Jogging());
    EXPECT_EQ(Sent('Y'), stops + 4);
    EXPECT_FALSE(Moving());

    // A held heater key switches the heater once.
    const int heater = Sent('R');
    // One real press, then two auto-repeats: the heater's 'R' report goes once.
    for (bool repeat : {false, true, true})
        keys->KeyDown(Insert, {}, repeat);
    EXPECT_EQ(Sent('R'), heater + 1);
}

TEST_F(PanelInputTest, WhileAJobWorksTheJogAndHeaterKeysSendNothingButCtrlStillSetsTheSpeed)
{
    RunOneMoveJob(m, 100000);
    EXPECT_TRUE(ReadStatus(m));
    ASSERT_TRUE(PlotState.JobWorking());
    const size_t reports = sim->Reports().size();
    // Arrow, keypad, page and heater keys, each pressed and released; none may add a report while
    // the job works.
    for (int key : {Left, Pad9, PageUp, Insert, Pad0}) {
        keys->KeyDown(key, {}, false);
        keys->KeyUp(key, {}, false);
    }
    keys->ButtonDown(JogButton::ksl, true);
    keys->ButtonUp(JogButton::ksl);
    panel->k_zalwylClick();
    EXPECT_EQ(sim->Reports().size(), reports) << "a key reached the machine in the middle of the job";
    keys->KeyDown(Ctrl, {false, false, true}, false);
    EXPECT_EQ(sim->Reports().size(), reports + 1) << "Ctrl sets the cutting speed during a cut";
}

TEST_F(PanelInputTest, AJogKeyOnAStatusThatWasNotReadMovesNothing)
{
    // A job of dwells: it works without moving, so a jog would not wait.
    for (const QByteArray& c : {Bytes({'f', 0}), Bytes({'p', 250}), Bytes({'p', 250}), QByteArray("G")})
        ASSERT_TRUE(SendCommand(m, c));
    ASSERT_TRUE(ReadStatus(m));
    ASSERT_EQ(PlotState.StatusFlags & 0x3u, 0x2u);
    ScriptedPresenter boxes;
    const int moves = Sent('A');
    const size_t reports = sim->Reports().size();
    // Reads fail from here, so the jog's status read fails: no move goes out and one box is shown.
    link->Bus().FailReads(link->Bus().MachineId(), 10);
    keys->KeyDown(Left, {}, false);
    keys->KeyUp(Left, {}, false);
    EXPECT_EQ(Sent('A'), moves);
    // Only 'R' reports are checked, and each must carry 0 in its second byte; other letters map to
    // 0 and pass.
    for (size_t i = reports; i < sim->Reports().size(); ++i)
        EXPECT_EQ(sim->Reports()[i][0] == 'R' ? sim->Reports()[i][1] : 0, 0) << "no heat";
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, Tr("Control", "ploterBrakLacznosci"));
}

// The side wire at Y 50 mm; the move window takes the front and back wires
// down from 300 to 100 mm, and Down is pressed half a second into that move:
// the jog is measured from where the move ends, and stops 10 mm above the
// side wire.
TEST_F(PanelInputTest, AJogPressedDuringAMoveIsMeasuredFromWhereTheMoveEnded)
{
    panel->Operations().bazujClick();
    clock.Advance(10000);
    ASSERT_TRUE(panel->Operations().gotopointKreuz(true, 2, 100, 100, 0, 300, 300, 50, 0, 0));
    MoveWindowExecute(m, Settings(), WireSelection(), 0, 100, 100, 0);
    clock.Advance(500);
    ASSERT_TRUE(Moving());
    EXPECT_TRUE(keys->KeyDown(Down, {}, false));
    // Ten minutes on the clock: the jog ends by its own distance, not by the release.
    clock.Advance(600000);
    keys->KeyUp(Down, {}, false);
    EXPECT_EQ(sim->Counter(1), 6000);
    EXPECT_EQ(sim->Counter(5), 6000);
    // No travel limit was hit, so the counters stand where the jog's measure put them.
    EXPECT_EQ(sim->Count(SimEvent::TravelLimit), 0);
}

TEST_F(PanelInputTest, CtrlJogsAtATenthAndGivesTheSpeedBack)
{
    // 1500 mm/min gives the normal period: 10^6 / (1500 x 100 / 60) / 0.8 = 500, by the divisor.
    panel->VScrollChange(1500);
    const uint16_t normal = SlotPeriod();
    keys->KeyDown(Ctrl, {false, false, true}, false);
    // 150 mm/min: 10^6 / (150 x 100 / 60) / 0.8 = 5000 periods, by the divisor.
    EXPECT_EQ(SlotPeriod(), 5000 / SpeedDivisor);
    // Repeated Ctrl and a jog with Ctrl held keep the slow speed until Ctrl is released.
    keys->KeyDown(Ctrl, {false, false, true}, true);
    keys->KeyDown(Left, {false, false, true}, false);
    keys->KeyUp(Left, {false, false, true}, false);
    keys->KeyDown(Ctrl, {false, false, true}, true);
    keys->KeyUp(Ctrl, {}, false);
    EXPECT_EQ(SlotPeriod(), normal);
    EXPECT_EQ(normal, 500 / SpeedDivisor);

    // The panel loses the focus with Ctrl held: the speed comes back too.
    keys->KeyDown(Ctrl, {false, false, true}, false);
    keys->FocusLost();
    EXPECT_EQ(SlotPeriod(), normal);
}

TEST_F(PanelInputTest, KeypadPlusAndMinusStepByTheSpeedsDecade)
{
    // Caps the top step: from 2950 a step of 100 would give 3050, yet the position ends at 3000.
    MaxTravelSpeed = 3000;
    // The step is a tenth of the position's power of ten: 999 steps by 10 to 1009, 1000 by 100 to
    // 1100, 20 by 1 to 21.
    panel->VScrollChange(999);
    keys->KeyDown(PadPlus, {}, false);
    EXPECT_EQ(panel->View().VScrollPosition, 1009);
    panel->VScrollChange(1000);
    keys->KeyDown(PadPlus, {}, false);
    EXPECT_EQ(panel->View().VScrollPosition, 1100);
    panel->VScrollChange(20);
    keys->KeyDown(PadPlus, {}, false);
    EXPECT_EQ(panel->View().VScrollPosition, 21);
    keys->KeyDown(PadMinus, {}, false);
    // 21 - 1 gives 20, and the second minus is held at 20.
    keys->KeyDown(PadMinus, {}, false);
    EXPECT_EQ(panel->View().VScrollPosition, 20) << "below the slider's minimum";
    panel->VScrollChange(2950);
    keys->KeyDown(PadPlus, {}, false);
    EXPECT_EQ(panel->View().VScrollPosition, 3000);
}

TEST_F(PanelInputTest, WithoutASideXAxisTheXButtonsStandDisabledButTheArrowsJogTheSideWire)
{
    Build(true);
    panel->SetWireBox(ControlPanel::WireBox::Side, true);
    // One link interval lets the panel refresh its view before the enabled flags are read.
    clock.Advance(ControlPanel::kLinkIntervalMs);
    EXPECT_FALSE(panel->View().xButtonsEnabled);
    EXPECT_TRUE(panel->View().idleControlsEnabled);
    keys->KeyDown(Right, {}, false);
    clock.Advance(1000);
    EXPECT_TRUE(ReadPositions(m));
    EXPECT_GT(PlotState.SideX, 0);
    EXPECT_EQ(PlotState.FrontX, 0);
    keys->KeyUp(Right, {}, false);
    EXPECT_FALSE(Moving());
}
}  // namespace

// In unit 0 the label is the position rounded half up to the small step: 105 to 110 by 10, 7300 to
// 7500 by 500, 12600 to 13000 by 1000.
TEST(SpeedSliderTextTest, TheLabelAndStepsFollowTheUnitTable)
{
    struct Row {
        int32_t unit;
        int position;
        const char* label;
        int small, large;
    };
    const Row rows[] = {{0, 99, "99", 1, 10},          {0, 105, "110", 10, 100},    {0, 4950, "5000", 100, 500},
                        {0, 7300, "7500", 500, 1000},  {0, 12600, "13000", 1000, 2000},
                        {1, 200, "7.9", 3, 25},        {1, 1000, "39.0", 25, 254},  {2, 1000, "3.3", 30, 305}};
    for (const Row& r : rows) {
        QString label;
        int small = 0, large = 0;
        SpeedSliderText(r.unit, r.position, label, small, large);
        EXPECT_EQ(label.toStdString(), r.label) << r.unit << " " << r.position;
        EXPECT_EQ(small, r.small) << r.unit << " " << r.position;
        EXPECT_EQ(large, r.large) << r.unit << " " << r.position;
    }
}
