#include "machine/ProgramClose.h"

#include "app/MessageBoxes.h"
#include "app/Translator.h"
#include "machine/CommandLayer.h"
#include "machine/CutOwner.h"
#include "machine/Machine.h"
#include "machine/MachineState.h"

bool ProgramMayClose(Machine& machine)
{
    const QString caption = Tr("Universal", "uwaga");
    const CutOwner& cut = machine.Cut();
    if (cut.Streaming()) {
        ShowMessageBox(Tr("Main_window", "wyjscieNiemozliwe"), false, caption);
        return false;
    }
    // What the program knows of its own cut needs no read: a failed poll
    // a moment ago leaves the link unknown, not the job.
    if (!cut.MayHoldJob()) {
        // Without a machine nothing is left running.
        if (!machine.Connected())
            return true;
        // A read that failed says nothing of the job.
        if (ReadStatus(machine) && !PlotState.JobWorking() && !PlotState.Paused())
            return true;
    }
    // A wire a jog left hot does not stand in the material while the
    // operator reads; a cut that runs keeps its own.
    (void)SwitchHeaterOffForOperator(machine);
    return AskBeforeDiscarding(Tr("Main_window", "wyjscieMaszynaTnie"), MessageButtons::YesNo, caption) == mrYes;
}
