// Which bytes of an ANSI code page begin a double-byte character and which
// may follow one. In code page 936 (GBK), the classroom machines' own, a
// character's second byte runs from 0x40 to 0xFE: it can be a backslash or
// a letter, so a path may only be split, and a rule only found, where a
// character begins.
#ifndef ORVA_UTIL_CODEPAGEBYTES_H
#define ORVA_UTIL_CODEPAGEBYTES_H

#include <bitset>

struct CodePageBytes {
    std::bitset<256> m_lead;  // bytes that begin a double-byte character
    std::bitset<256> m_trail; // bytes that may follow such a byte

    bool isLead(unsigned char byte) const { return m_lead[byte]; }
    bool isTrail(unsigned char byte) const { return m_trail[byte]; }
};

const unsigned kGbkCodePage = 936;

// The bytes of the double-byte code pages of East Asian Windows (932, 936,
// 949, 950) as their tables define them; every other code page (1252, UTF-8,
// ...) is taken as one byte per character, which is also right for UTF-8,
// whose multi-byte characters hold no byte below 0x80.
CodePageBytes knownCodePageBytes(unsigned codePage);

// The lead bytes the system gives for codePage (IsDBCSLeadByteEx on
// Windows), the second bytes of the known tables (any byte but zero for a
// double-byte code page of no known table). Without the Windows API, the
// known tables.
CodePageBytes systemCodePageBytes(unsigned codePage);

// The bytes of the system's ANSI code page, read once. Without the Windows
// API, code page 936: the platform-free build judges texts prepared for the
// classroom machines.
const CodePageBytes& ansiCodePageBytes();

#endif
