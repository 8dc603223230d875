/*
 * Reads logger settings from an INI section and turns their text into lists, numbers and bit
 * masks. The configuration's parse drives it: open fixes the section and path, each read then asks
 * the INI file for one key, and close forgets both. Numbers are tried first, and the word tables
 * serve values such as "debug" that are no number.
 */
#include "logging/LogConfig.h"

#include "util/TextUtil.h"

#include <windows.h>

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdlib>
#include <cstring>

namespace {

const std::size_t kListItemLimit = 399;
const DWORD kIniValueSize = 1024;

std::string trimmed_item(const std::string& raw)
{
    // The cut comes before the trim, so leading blanks count towards the 399 bytes.
    std::string item = raw.substr(0, kListItemLimit);
    // Without the unsigned cast, bytes from 0x80 up would be negative where char is signed, and
    // multi-byte text would be trimmed as blank.
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    std::size_t begin = 0;
    while (begin < item.size() && blank(item[begin]))
        ++begin;
    std::size_t end = item.size();
    while (end > begin && blank(item[end - 1]))
        --end;
    return item.substr(begin, end - begin);
}

struct Log_Word_Entry {
    std::int32_t value;
    const char* words;
};

const Log_Word_Entry kLevelWords[] = {
    {7, "low,warning"}, {15, "normal,medium,info"}, {63, "detail,debug"}, {-1, "all,full"}, {0, "none"},
};

const Log_Word_Entry kStyleWords[] = {
    {61, "short,simple"}, {126, "long,normal"}, {255, "all,full"}, {256, "none"},
};

template <std::size_t N>
bool lookup_word(const Log_Word_Entry (&table)[N], const std::string& word, std::int32_t& value)
{
    // Only the searched word is folded, so the table words must stay in lower case.
    const std::string folded = toLowerAscii(word);
    for (const Log_Word_Entry& entry : table) {
        for (const std::string& candidate : split_log_list(entry.words)) {
            if (candidate == folded) {
                value = entry.value;
                return true;
            }
        }
    }
    return false;
}

} // namespace

Log_Cfg_Heap_Reg::~Log_Cfg_Heap_Reg() = default;

int Log_Cfg_Heap_Reg::open(const std::string& section, const std::string& path)
{
    m_section = section;
    m_path = is_absolute_path(path) ? path : resolve_against_module(path, -1);
    return 0;
}

bool Log_Cfg_Heap_Reg::read(const char* key, std::string& value) const
{
    char buffer[kIniValueSize] = {0};
    const DWORD length =
        GetPrivateProfileStringA(m_section.c_str(), key, "", buffer, kIniValueSize, m_path.c_str());
    // The returned length excludes the terminator; a value too long for the buffer arrives cut to
    // 1023 bytes.
    value.assign(buffer, length < kIniValueSize ? length : kIniValueSize - 1);
    return !value.empty();
}

bool Log_Cfg_Heap_Reg::read_list(const char* key, std::vector<std::string>& list) const
{
    std::string value;
    if (!read(key, value))
        return false;
    for (const std::string& item : split_log_list(value))
        list.push_back(item);
    return true;
}

void Log_Cfg_Heap_Reg::close()
{
    m_section.clear();
    m_path.clear();
}

std::vector<std::string> split_log_list(const std::string& value)
{
    std::vector<std::string> items;
    std::string item;
    char quote = 0;
    auto finish = [&]() {
        std::string done = trimmed_item(item);
        if (!done.empty())
            items.push_back(done);
        item.clear();
    };
    // Quotes stay part of the item and protect separators: a, "b;c" gives a and "b;c" with its
    // quotes. A quote left open runs to the end of the value.
    for (char c : value) {
        if (quote) {
            item += c;
            if (c == quote)
                quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
            item += c;
        } else if (c == ';' || c == ',') {
            finish();
        } else {
            item += c;
        }
    }
    finish();
    return items;
}

std::int32_t parse_log_number(const std::string& text)
{
    // Base 0 takes the radix from the prefix: "0x3f" gives 63 and "010" gives 8. "low" gives 0, on
    // which parse turns to the level words.
    return static_cast<std::int32_t>(std::strtol(text.c_str(), nullptr, 0));
}

bool lookup_level_word(const std::string& word, std::int32_t& value) { return lookup_word(kLevelWords, word, value); }
bool lookup_style_word(const std::string& word, std::int32_t& value) { return lookup_word(kStyleWords, word, value); }

std::int64_t file_modification_time(const std::string& path)
{
    if (path.empty())
        return 0;
    struct _stat64 info;
    // A file that disappears reads as 0, which config_changed reports as a change if a time was
    // recorded before.
    if (_stat64(path.c_str(), &info) != 0)
        return 0;
    return static_cast<std::int64_t>(info.st_mtime);
}
