/*
 * Takes batches of processes that are to be blocked and either has them ended or, in audit mode,
 * records and keeps them. carryOut looks at the mode and opens the processes, then holdBack looks
 * again under the mutex and stores them in m_held; a batch it refuses goes on to enforceBlocks.
 * Switching audit mode off empties m_held and returns the processes for a new judgement. Host
 * events are copied under the mutex and called after it is released, so a callback may call back
 * into the gate.
 */
#include "policy/BlockGate.h"

#include "logging/LogFacade.h"
#include "policy/Enforcement.h"

#include <boost/format.hpp>

#include <algorithm>

namespace {

typedef std::lock_guard<std::mutex> Lock;

// "审计模式，仅记录不拦截，PID：【%d】，路径：【%s】，原因：%d，文件夹规则：【%s】，名单条目：【%s】"
const char kAuditLine[] =
    "\xc9\xf3\xbc\xc6\xc4\xa3\xca\xbd\xa3\xac\xbd\xf6\xbc\xc7\xc2\xbc\xb2\xbb\xc0\xb9\xbd\xd8\xa3\xacPID\xa3\xba"
    "\xa1\xbe%d\xa1\xbf\xa3\xac\xc2\xb7\xbe\xb6\xa3\xba\xa1\xbe%s\xa1\xbf\xa3\xac\xd4\xad\xd2\xf2\xa3\xba%d\xa3\xac"
    "\xce\xc4\xbc\xfe\xbc\xd0\xb9\xe6\xd4\xf2\xa3\xba\xa1\xbe%s\xa1\xbf\xa3\xac\xc3\xfb\xb5\xa5\xcc\xf5\xc4\xbf"
    "\xa3\xba\xa1\xbe%s\xa1\xbf";

void logAudit(const ProcessRecord& record)
{
    // The five arguments follow the placeholders of kAuditLine in order. boost::format throws by
    // default when the counts differ, so the text and this call must change together.
    writeLog(LOG_LEVEL_INF,
             (boost::format(kAuditLine) % record.m_pid % record.m_path % record.m_reason.m_code %
              record.m_reason.m_folder % record.m_reason.m_entry)
                 .str(),
             "");
}

// A zero timeout only polls. The handle needs SYNCHRONIZE access, and a wait that fails counts as
// still running.
bool ended(HANDLE process) { return WaitForSingleObject(process, 0) == WAIT_OBJECT_0; }

} // namespace

GateVerdict judgeAtGate(bool auditMode) { return auditMode ? GateVerdict::Audit : GateVerdict::Enforce; }

OrvaBlockReport blockReportOf(const ProcessRecord& record)
{
    OrvaBlockReport report;
    report.processId = record.m_pid;
    report.fileName = record.m_name;
    report.imagePath = record.m_path;
    report.reason = record.m_reason.m_code;
    report.folder = record.m_reason.m_folder;
    report.entry = record.m_reason.m_entry;
    return report;
}

void BlockGate::regReasonEvent(const OrvaBlockReportEvent& event)
{
    Lock lock(m_mutex);
    // A carryOut that has already copied the previous event may still call it after this returns.
    m_reasonEvent = event;
}

void BlockGate::regAuditEvent(const OrvaBlockReportEvent& event)
{
    Lock lock(m_mutex);
    m_auditEvent = event;
}

std::vector<ProcessRecord> BlockGate::setAuditMode(bool on)
{
    std::vector<Held> held;
    {
        // The mode and the list change under one lock: a concurrent holdBack either adds its
        // processes before the swap, and they are returned here, or finds the mode off and adds
        // nothing.
        Lock lock(m_mutex);
        m_auditMode.store(on);
        if (!on)
            held.swap(m_held);
    }
    std::vector<ProcessRecord> records;
    for (Held& process : held) {
        // A process without a handle cannot be polled, so its record is handed back unchecked. The
        // other handles stay open until this function returns, which keeps their ids from being
        // reused during the check.
        if (!process.process || !ended(process.process.get()))
            records.push_back(std::move(process.record));
    }
    return records;
}

void BlockGate::dropEnded()
{
    // Called before new entries are added, so that a long audit period does not pile up handles of
    // ended processes. Entries without a handle are kept, as nothing here can tell whether they
    // ended.
    m_held.erase(std::remove_if(m_held.begin(), m_held.end(),
                                [](const Held& held) { return held.process && ended(held.process.get()); }),
                 m_held.end());
}

void BlockGate::hold(Held&& held)
{
    auto same = std::find_if(m_held.begin(), m_held.end(),
                             [&](const Held& kept) { return kept.record.m_pid == held.record.m_pid; });
    // For an id already held, the first handle stays and at most the record is replaced; the new
    // handle is not moved and closes with the caller's vector.
    if (same != m_held.end()) {
        // The census's record wins: it is judged again with the windows it shows.
        if (!held.record.m_windows.empty())
            same->record = held.record;
        return;
    }
    // With neither a handle nor windows the process is not kept, though carryOut still logs and
    // reports it.
    if (held.process || !held.record.m_windows.empty())
        m_held.push_back(std::move(held));
}

bool BlockGate::holdBack(std::vector<Held>& prepared, OrvaBlockReportEvent& auditEvent)
{
    Lock lock(m_mutex);
    // Read again with the held processes: a switch-off since the first look
    // has already taken them, so these are enforced instead.
    if (judgeAtGate(m_auditMode.load()) == GateVerdict::Enforce)
        return false;
    dropEnded();
    for (Held& held : prepared)
        hold(std::move(held));
    auditEvent = m_auditEvent;
    return true;
}

void BlockGate::carryOut(const std::vector<ProcessRecord>& records, const OrvaBlockEvent& blockEvent)
{
    if (records.empty())
        return;
    if (judgeAtGate(m_auditMode.load()) == GateVerdict::Audit) {
        // Opened before the lock is taken, which guards no system call.
        std::vector<Held> prepared(records.size());
        for (size_t i = 0; i < records.size(); ++i) {
            prepared[i].record = records[i];
            // SYNCHRONIZE is all that ended() needs. A failed open is not an error here: the empty
            // handle goes on to hold(), which decides whether the record is kept.
            prepared[i].process.reset(OpenProcess(SYNCHRONIZE, FALSE, records[i].m_pid));
        }
        OrvaBlockReportEvent auditEvent;
        // On false, nothing was stored or logged, and the whole batch falls through to
        // enforcement.
        if (holdBack(prepared, auditEvent)) {
            for (const ProcessRecord& record : records) {
                logAudit(record);
                if (auditEvent)
                    auditEvent(blockReportOf(record));
            }
            return;
        }
    }
    OrvaBlockReportEvent reasonEvent;
    {
        Lock lock(m_mutex);
        reasonEvent = m_reasonEvent;
    }
    enforceBlocks(records, blockEvent, reasonEvent);
}

void carryOutBlocks(BlockGate* gate, const std::vector<ProcessRecord>& records, const OrvaBlockEvent& blockEvent)
{
    if (gate)
        gate->carryOut(records, blockEvent);
    else if (!records.empty())
        enforceBlocks(records, blockEvent);
}
