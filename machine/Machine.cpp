/*
 * Builds the machine over its link, clock and input, owning one cut owner.
 */
#include "machine/Machine.h"

#include "machine/CutOwner.h"

Machine::Machine(ControllerLink& link, MachineClock& clock, OperatorInput& input)
    : m_link(&link), m_clock(&clock), m_input(&input), m_cut(std::make_unique<CutOwner>(*this))
{
}

Machine::~Machine() = default;
