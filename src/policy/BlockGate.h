// Where a verdict that blocks a process turns into its enforcement, and
// where audit mode holds it back: the process is then logged and reported
// to the host, and nothing is closed or ended.
#ifndef ORVA_POLICY_BLOCKGATE_H
#define ORVA_POLICY_BLOCKGATE_H

#include "policy/ProcessRecord.h"
#include "util/WinHandle.h"

#include "OrvaAdBlock.h"

#include <atomic>
#include <mutex>
#include <vector>

// What becomes of processes whose verdict blocks them.
enum class GateVerdict {
    Enforce, // closed and, if need be, ended; the block and reason events follow
    Audit    // only logged and reported through the audit event
};
GateVerdict judgeAtGate(bool auditMode);

// The report the host's reason and audit events receive for a record.
OrvaBlockReport blockReportOf(const ProcessRecord& record);

class BlockGate
{
public:
    BlockGate() = default;
    BlockGate(const BlockGate&) = delete;
    BlockGate& operator=(const BlockGate&) = delete;

    void regReasonEvent(const OrvaBlockReportEvent& event);
    void regAuditEvent(const OrvaBlockReportEvent& event);

    // Switches audit mode; switched off, it hands back the processes it held
    // back that still run (one record each, with its windows when a census
    // handed it over), so that the caller has them judged again.
    std::vector<ProcessRecord> setAuditMode(bool on);
    bool auditMode() const { return m_auditMode.load(); }

    // Carries out the block of records (their reasons set), or in audit mode
    // logs and reports each of them and keeps it for a later judgement.
    void carryOut(const std::vector<ProcessRecord>& records, const OrvaBlockEvent& blockEvent);

private:
    // A process held back, open so that its id cannot pass to another
    // program unnoticed; without a handle only a census's record is kept,
    // since the census reads the process anew.
    struct Held {
        ProcessRecord record;
        UniqueHandle process;
    };
    // Under m_mutex, with the mode read at the same moment: true when the
    // prepared processes were held back (auditEvent then is the host's).
    bool holdBack(std::vector<Held>& prepared, OrvaBlockReportEvent& auditEvent);
    // Under m_mutex: one record per process.
    void hold(Held&& held);
    void dropEnded();

    mutable std::mutex m_mutex; // guards the events, the mode's changes and m_held
    std::atomic<bool> m_auditMode{false};
    OrvaBlockReportEvent m_reasonEvent;
    OrvaBlockReportEvent m_auditEvent;
    std::vector<Held> m_held;
};

// The one way from a blocking verdict to enforcement: through gate, or
// straight to enforcement (no reasons reported) when there is none.
void carryOutBlocks(BlockGate* gate, const std::vector<ProcessRecord>& records, const OrvaBlockEvent& blockEvent);

#endif
