#pragma once
#include "app/Settings.h"
#include "machine/Machine.h"

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

// The bit of axis n in a homing mask.
constexpr std::array<uint8_t, 8> AxisBits = {1, 2, 4, 8, 16, 32, 64, 128};

// What the operations need of the panel that owns them. The panel installs its
// own handlers; without them the operations still run and only the parts that
// belong to the window are left out.
struct OperationHooks {
    // Checks or unchecks one of the wire boxes as a click would: the panel's
    // click handlers also switch the machine's wire selection. Without a
    // handler only the box of the wire selection changes.
    enum class WireBox { Front, Back, Side };
    std::function<void(WireBox, bool checked)> setWireBox;
    // The panel's status timer stopped (false) and started again (true)
    // around homing, so no status poll or machine key is handled meanwhile.
    std::function<void(bool enabled)> statusTimer;
};

// On two-wire machines with crash checking, whether the front and back wires
// driven to these heights (mm; no side height: the side wire stays) end at
// least 10 mm above the side wire, or no closer to it than they stand. Taken
// from the positions last read; a refusal is told (with `caption` when given),
// the heater of `machine` switched off before it.
bool WiresStayAboveSideWire(Machine& machine, double frontY, double backY, std::optional<double> sideY,
                            const QString& caption = QString());

// The machine operations of the manual control panel: pause and continue,
// STOP, homing, the two go-to-point drives, the arms' level check and the
// restore of the controller's factory parameters. They talk to the machine
// they are given and wait on its clock; the panel owns one.
class MachineOperations {
public:
    // `noXSide`: the side carriage has no X axis ("noXside" on the command line).
    MachineOperations(Machine& machine, const TDlgkonfigModel& settings, bool noXSide, OperationHooks hooks = {});

    // STOP: "Q" at once (it needs no read), then the cut's pause settled
    // through the cut's owner, or a jog stopped ("Y"), the heater off and the
    // manual speed slot. True when a job or a jog was stopped; false without
    // link, with nothing running, when the job would not pause (told; it cuts
    // on), or when the lost-link pause took the cut over (it tells once).
    bool wstrzymaj();
    // Continue after a pause: "G" when the controller may go on directly,
    // else the wires back to where the job paused (read once they stood),
    // heated, the rest of the cut's own file streamed when its stream was
    // cut, and "K". A rest that can't be sent from the cut's file as it
    // began, or a job the controller lost, is told ("ciecieOdNowa"), nothing
    // sent.
    void kontynuuj();
    // The controller holds the job waiting for "G": it goes on, its stream
    // taken up first when the rest waits.
    bool GoOnWithHeldJob();
    // The panel's STOP button: STOP as any route gives it.
    void kstopClick();
    // The end of a jog: "Y", the wait for the machine to stand, and the
    // positions it stopped at. False, refused with the lost-link box, when
    // they could not be read.
    bool StopJog();
    // The positions read, the rotary ones kept as where the last jog stopped.
    // False when they could not be read: the ones recorded before stay.
    bool RecordJogStop();
    // Homing of every carriage the model has (and of the rotary axis in use).
    void bazujClick();
    // Drives to a point: X and Y in mm, rotary targets in controller steps
    // (the shorter way round). False when refused.
    bool gotopoint(bool wait, uint8_t speedSlot, double frontX, double backX, double frontY, double backY,
                   double tableTarget, double spindleTarget);
    // Whether a go-to may run now: the machine answers, no job works and
    // nothing moves. A refusal is told in a box.
    bool GoToAllowed();
    // The same with the side carriage.
    bool gotopointKreuz(bool wait, uint8_t speedSlot, double frontX, double backX, double sideX, double frontY,
                        double backY, double sideY, double tableTarget, double spindleTarget);
    // May the arms move: on machines whose arms are driven as one, they must
    // stand level and both be selected.
    bool MoznaRuszac();
    // Sends the factory parameter image "eprom.bin" of `programDir` to the
    // controller, one byte per address. True when every byte was sent.
    bool btnRestoreEPROMClick(const QString& programDir);
    // Checks or unchecks a wire box through the panel's hook (its click
    // handler runs), or without one only in the wire selection.
    void SetWireBox(OperationHooks::WireBox box, bool checked);

    // Rotary positions when the pause stopped a jog.
    int32_t JogStopPosA = 0, JogStopPosB = 0;

    // The controller's parameter memory: a longer image is refused.
    static constexpr qint64 kEepromSize = 256;

private:
    struct Target {
        double frontX, backX, sideX, frontY, backY, sideY, table, spindle;
    };
    bool GoTo(bool wait, uint8_t speedSlot, const Target& target, bool withSide);
    // One homing command and the wait for it; false when homing must end.
    bool HomeAxisGroup(uint8_t mask);
    void HomeGroups(bool returnVariant);
    void Hook(const std::function<void(bool)>& hook, bool on)
    {
        if (hook)
            hook(on);
    }

    Machine& m_machine;
    const TDlgkonfigModel& m_settings;
    bool m_noXSide;
    OperationHooks m_hooks;
};
