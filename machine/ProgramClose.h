#pragma once

class Machine;

// Whether the program may close now. While the cut's file is still being
// sent it may not: the operator is told to stop the job first. A closed
// program no longer polls the machine, so the machine's own STOP key reaches
// nothing, and a paused cut can't be continued: while the controller may hold
// a job as far as the program knows (a cut started and not seen ended, a
// pause being sent after a lost link, a paused cut), or a status read shows a
// job working or paused, or the status of a machine that is there can't be
// read, the operator is asked first, No being the default.
bool ProgramMayClose(Machine& machine);
