// Why a process is blocked, as the host is told.
#ifndef ORVA_POLICY_BLOCKREASON_H
#define ORVA_POLICY_BLOCKREASON_H

#include "OrvaBlockReason.h"

#include <string>

// A code of OrvaBlockReason (0 while nothing blocks the process) and the
// texts of the rule that decided.
struct BlockReason {
    int m_code = 0;
    std::string m_folder; // the folder rule's key
    std::string m_entry;  // the list entry: a folder rule's process name, a client black-list path
};

#endif
