/*
 * Each box shown or asked first switches the heater off through the machine, then goes to the
 * wrapped presenter if one is set.
 */
#include "machine/HeaterOffUnderBoxes.h"

#include "machine/CommandLayer.h"
#include "machine/Machine.h"

HeaterOffUnderBoxes::HeaterOffUnderBoxes(Machine& machine, MessagePresenter* shows)
    : m_machine(machine), m_shows(shows)
{
}

void HeaterOffUnderBoxes::HeaterOff()
{
    (void)SwitchHeaterOffForOperator(m_machine);  // quietly: this box tells enough
}

void HeaterOffUnderBoxes::Show(const MessageRequest& request)
{
    HeaterOff();
    if (m_shows)
        m_shows->Show(request);
}

int HeaterOffUnderBoxes::Ask(const MessageRequest& request)
{
    HeaterOff();
    // Without a presenter an ask answers mrCancel.
    return m_shows ? m_shows->Ask(request) : mrCancel;
}
