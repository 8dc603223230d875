// What the library did to one of the self-test's programs, judged from the
// events it raised for the program's process and whether the program ended.
#ifndef ORVA_SELFTEST_FIXTUREVERDICTS_H
#define ORVA_SELFTEST_FIXTUREVERDICTS_H

#include "EventRecorder.h"

#include <vector>

enum class ProgramFate {
    Running,           // still runs, and no block event came
    Blocked,           // a block event, and the program has ended
    EndedWithoutBlock, // ended, but no block event came (yet)
    BlockedButRunning  // a block event, but the program still runs
};

// events: the library's events for the program's process only.
ProgramFate judgeProgramFate(const std::vector<LibraryEvent>& events, bool ended);

// The index in events of the first suspect event of code expectedCode; -1
// while there is none. Suspect events of other codes and block events do not
// count.
int findSuspectEvent(const std::vector<LibraryEvent>& events, int expectedCode);

// What audit mode did to a black-listed program, judged from its events while
// audit mode was on and whether it ended meanwhile.
enum class AuditFate {
    Spared,         // an audit event with the client black list's reason, no block, still running
    EndedInAudit,   // it ended
    BlockedInAudit, // a block event came
    NotReported,    // no audit event came
    WrongReason     // the audit event gave another reason
};
AuditFate judgeAuditFate(const std::vector<LibraryEvent>& events, bool ended);

// The index of the first audit event in events, or -1.
int findAuditEvent(const std::vector<LibraryEvent>& events);

#endif
