// The audit-mode check: a black-listed program with a window, shown while
// audit mode is on, must be reported through the audit event with its
// reason and keep running; once audit mode is off it must be blocked.
#include "LiveChecks.h"

#include "FixtureVerdicts.h"
#include "Processes.h"
#include "SelftestNames.h"

namespace {

// As the window checks: a census, the worker's pause and a block's second,
// with room for a slow or busy PC.
const unsigned long kReportDeadlineMs = 15000;
// After the audit event: longer than the second a block waits, so that a
// program audit mode failed to spare would have ended by then.
const unsigned long kPastABlockMs = 2500;

const char kName[] = "audit-mode";

std::string fateText(AuditFate fate)
{
    switch (fate) {
    case AuditFate::Spared: return "";
    case AuditFate::EndedInAudit: return "audit mode ended the black-listed program";
    case AuditFate::BlockedInAudit: return "audit mode raised a block event for the black-listed program";
    case AuditFate::NotReported: return "no audit event named the black-listed program";
    case AuditFate::WrongReason: return "the audit event gave another reason than the client black list";
    }
    return "";
}

} // namespace

CheckResult checkAuditMode(const LiveContext& context)
{
    const OrvaApi& api = *context.api;
    if (api.regAuditEvent(&EventRecorder::onAudit, const_cast<EventRecorder*>(context.events)) != ORVA_OK ||
        api.setAuditMode(1) != ORVA_OK)
        return failed(kName, -1, "the library refused audit mode");
    SelftestChild program;
    unsigned long error = 0;
    program.start(context.blockedExe, commandLineOf(context.blockedExe, {kChildArgument, kModeWindow}), false, error);
    if (!program.started()) {
        api.setAuditMode(0);
        return failed(kName, -1, "could not start the program, error " + std::to_string(error));
    }
    const auto audited = [&] { return findAuditEvent(context.events->eventsOf(program.pid())) >= 0; };
    waitUntil(kReportDeadlineMs, [&] { return audited() || !program.running(); });
    const long took = static_cast<long>(GetTickCount() - program.startTick());
    const bool endedInAudit = program.waitEnded(kPastABlockMs);
    const std::vector<LibraryEvent> duringAudit = context.events->eventsOf(program.pid());

    // Switched off while the program runs: it is judged again, and blocked.
    api.setAuditMode(0);
    const bool endedAfter = !endedInAudit && program.waitEnded(kReportDeadlineMs);
    const AuditFate fate = judgeAuditFate(duringAudit, endedInAudit);
    program.end();
    if (fate != AuditFate::Spared)
        return failed(kName, took, fateText(fate));
    if (!endedAfter)
        return failed(kName, took,
                      "reported and spared in audit mode, but not blocked within " +
                          std::to_string(kReportDeadlineMs / 1000) + " s of audit mode's end");
    return passed(kName, took,
                  "audit mode reported the black-listed program (reason: client black list) and ended nothing; "
                  "switched off, it blocked the program");
}
