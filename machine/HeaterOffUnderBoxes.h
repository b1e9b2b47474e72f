#pragma once
#include "app/MessageBoxes.h"

class Machine;

// The boxes of a program with a machine attached: before the operator is
// told or asked anything, a wire the program may have left hot is switched
// off, unless a cut of the program's runs (its wire must stay hot, or it
// would be dragged cold through the material). A wire standing hot while a
// box waits burns through the material. Installed over the presenter that
// shows the boxes.
class HeaterOffUnderBoxes : public MessagePresenter {
public:
    // `shows` may be null: boxes then go where they go without a presenter.
    HeaterOffUnderBoxes(Machine& machine, MessagePresenter* shows);
    void Show(const MessageRequest& request) override;
    int Ask(const MessageRequest& request) override;

private:
    void HeaterOff();
    Machine& m_machine;
    MessagePresenter* m_shows;
};
