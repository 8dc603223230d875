/*
 * Builds the lead and trail byte sets of four double-byte code pages from inclusive ranges.
 */
#include "util/CodePageBytes.h"

namespace {

void setRange(std::bitset<256>& bytes, unsigned first, unsigned last)
{
    for (unsigned b = first; b <= last; ++b)
        bytes.set(b);
}

} // namespace

CodePageBytes knownCodePageBytes(unsigned codePage)
{
    CodePageBytes bytes;
    switch (codePage) {
    case 932: // Shift JIS
        // The gap from 0xA0 to 0xDF keeps half-width katakana single bytes.
        setRange(bytes.m_lead, 0x81, 0x9F);
        setRange(bytes.m_lead, 0xE0, 0xFC);
        // This range includes 0x5C, the backslash, so in 0x83 0x5C it is a second byte and no
        // separator.
        setRange(bytes.m_trail, 0x40, 0x7E);
        setRange(bytes.m_trail, 0x80, 0xFC);
        break;
    case 936: // GBK
        setRange(bytes.m_lead, 0x81, 0xFE);
        setRange(bytes.m_trail, 0x40, 0x7E);
        setRange(bytes.m_trail, 0x80, 0xFE);
        break;
    case 949: // Unified Hangul Code
        setRange(bytes.m_lead, 0x81, 0xFE);
        setRange(bytes.m_trail, 0x41, 0x5A);
        setRange(bytes.m_trail, 0x61, 0x7A);
        setRange(bytes.m_trail, 0x81, 0xFE);
        break;
    case 950: // Big5
        setRange(bytes.m_lead, 0x81, 0xFE);
        setRange(bytes.m_trail, 0x40, 0x7E);
        setRange(bytes.m_trail, 0xA1, 0xFE);
        break;
    // Both sets stay empty, so characterLength gives 1 everywhere.
    default:
        break;
    }
    return bytes;
}
