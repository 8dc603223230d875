// Finding texts in a narrow text of a double-byte code page at whole
// characters only: a byte that is the second byte of a character is never
// the start of a match, nor a separator. A lead byte not followed by a
// second byte of its code page (a text not valid in it) stands alone, as a
// character of one byte, so such a text is searched byte by byte as before.
#ifndef ORVA_UTIL_CHARACTERTEXT_H
#define ORVA_UTIL_CHARACTERTEXT_H

#include "util/CodePageBytes.h"

#include <cstddef>
#include <string>

// 1 or 2: the bytes of the character that begins at pos (pos < size).
std::size_t characterLength(const std::string& text, std::size_t pos, const CodePageBytes& bytes);

// The first position at or after from (a character's start) where what
// begins at a character's start; npos when there is none. An empty what is
// found at from.
std::size_t findAtCharacter(const std::string& text, const std::string& what, const CodePageBytes& bytes,
                            std::size_t from = 0);

// The position of the last character that is one of the single bytes of
// set; npos when there is none.
std::size_t findLastCharacterOf(const std::string& text, const char* set, const CodePageBytes& bytes);

#endif
