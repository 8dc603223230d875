#include "util/TextUtil.h"

#include <boost/algorithm/string/case_conv.hpp>
#include <boost/algorithm/string/replace.hpp>

#include <cstring>
#include <locale>

std::string toLowerAscii(const std::string& text)
{
    return boost::algorithm::to_lower_copy(text, std::locale());
}

std::vector<std::string> splitString(const std::string& text, const char* delimiters)
{
    // Same pieces as strtok over a zero-terminated copy, without strtok's
    // hidden state, so that every thread and every platform may call it.
    std::vector<std::string> pieces;
    const char* delims = delimiters ? delimiters : "";
    const std::string::size_type end = std::strlen(text.c_str());
    std::string::size_type pos = 0;
    while (pos < end) {
        while (pos < end && std::strchr(delims, text[pos]) != nullptr)
            ++pos;
        std::string::size_type stop = pos;
        while (stop < end && std::strchr(delims, text[stop]) == nullptr)
            ++stop;
        if (stop > pos)
            pieces.push_back(text.substr(pos, stop - pos));
        pos = stop;
    }
    return pieces;
}

void replaceAll(std::string& text, const std::string& what, const std::string& with)
{
    if (what.empty())
        return;
    boost::algorithm::replace_all(text, what, with);
}
