/*
 * Walks a text from a character's start, one or two bytes at a time, so that a second byte is
 * never taken for a character of its own.
 */
#include "util/CharacterText.h"

#include <cstring>

std::size_t characterLength(const std::string& text, std::size_t pos, const CodePageBytes& bytes)
{
    const bool pair = pos + 1 < text.size() && bytes.isLead(static_cast<unsigned char>(text[pos])) &&
                      bytes.isTrail(static_cast<unsigned char>(text[pos + 1]));
    return pair ? 2 : 1;
}

std::size_t findAtCharacter(const std::string& text, const std::string& what, const CodePageBytes& bytes,
                            std::size_t from)
{
    if (from > text.size())
        return std::string::npos;
    // A step of 2 needs a byte after pos, so pos never passes the text's end.
    for (std::size_t pos = from; pos + what.size() <= text.size(); pos += characterLength(text, pos, bytes)) {
        if (text.compare(pos, what.size(), what) == 0)
            return pos;
    }
    return std::string::npos;
}

std::size_t findLastCharacterOf(const std::string& text, const char* set, const CodePageBytes& bytes)
{
    std::size_t last = std::string::npos;
    std::size_t length = 0;
    // Runs forward because a byte seen from the end does not tell whether it is a second byte.
    for (std::size_t pos = 0; pos < text.size(); pos += length) {
        length = characterLength(text, pos, bytes);
        // strchr also finds the set's terminator, so a zero byte must be ruled out first.
        if (length == 1 && text[pos] != '\0' && std::strchr(set, text[pos]) != nullptr)
            last = pos;
    }
    return last;
}
