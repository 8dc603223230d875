// The system's side of util/CodePageBytes.h: its lead-byte table.
#include "util/CodePageBytes.h"

#ifdef _WIN32
#  include <windows.h>
#endif

CodePageBytes systemCodePageBytes(unsigned codePage)
{
#ifdef _WIN32
    CodePageBytes bytes = knownCodePageBytes(codePage == CP_ACP ? GetACP() : codePage);
    bytes.m_lead.reset();
    for (unsigned b = 0x80; b <= 0xFF; ++b)
        if (IsDBCSLeadByteEx(codePage, static_cast<BYTE>(b)))
            bytes.m_lead.set(b);
    // A double-byte code page of no known table: whatever follows a lead
    // byte belongs to it, as the system's own CharNextExA has it.
    if (bytes.m_lead.any() && bytes.m_trail.none()) {
        bytes.m_trail.set();
        bytes.m_trail.reset(0);
    }
    return bytes;
#else
    return knownCodePageBytes(codePage);
#endif
}

const CodePageBytes& ansiCodePageBytes()
{
#ifdef _WIN32
    static const CodePageBytes bytes = systemCodePageBytes(CP_ACP);
#else
    static const CodePageBytes bytes = knownCodePageBytes(kGbkCodePage);
#endif
    return bytes;
}
