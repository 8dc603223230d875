/*
 * Lowers, splits and replaces text. Splitting steps by whole characters of the given code page, so
 * the second byte of a double-byte character is not taken for a delimiter.
 */
#include "util/TextUtil.h"

#include "util/CharacterText.h"

#include <boost/algorithm/string/case_conv.hpp>

#include <cstring>
#include <locale>

std::string toLowerAscii(const std::string& text)
{
    return boost::algorithm::to_lower_copy(text, std::locale());
}

std::vector<std::string> splitString(const std::string& text, const char* delimiters, const CodePageBytes& bytes)
{
    // Same pieces as strtok over a zero-terminated copy, without strtok's
    // hidden state, so that every thread and every platform may call it.
    std::vector<std::string> pieces;
    const char* delims = delimiters ? delimiters : "";
    // Going through c_str() ends the text at its first zero byte.
    const std::string whole(text.c_str());
    std::string::size_type start = 0;
    std::string::size_type length = 0;
    // Runs one step past the last character, where the end of the text acts as a delimiter and
    // closes the last piece.
    for (std::string::size_type pos = 0; pos <= whole.size(); pos += length) {
        length = pos < whole.size() ? characterLength(whole, pos, bytes) : 1;
        const bool cut = pos == whole.size() || (length == 1 && std::strchr(delims, whole[pos]) != nullptr);
        if (!cut)
            continue;
        // Neighbouring delimiters give no empty piece: "a,,b" split at commas yields a and b.
        if (pos > start)
            pieces.push_back(whole.substr(start, pos - start));
        start = pos + 1;
    }
    return pieces;
}

void replaceAll(std::string& text, const std::string& what, const std::string& with, const CodePageBytes& bytes)
{
    if (what.empty())
        return;
    std::string out;
    std::string::size_type done = 0;
    std::string::size_type at = findAtCharacter(text, what, bytes);
    while (at != std::string::npos) {
        out.append(text, done, at - done);
        out += with;
        done = at + what.size();
        // The search goes on behind the match in the original text, so what with brings in is not
        // searched again, and replacing a with aa ends.
        at = findAtCharacter(text, what, bytes, done);
    }
    // A match leaves done at 1 or more, since what is not empty; 0 means none was found and text
    // stays untouched.
    if (done == 0)
        return;
    out.append(text, done, std::string::npos);
    text.swap(out);
}
