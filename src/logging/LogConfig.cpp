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

bool is_separator(char c) { return c == '/' || c == '\\'; }

bool has_leading_pair(const std::string& path)
{
    return path.size() >= 2 && path[0] == '\\' && path[1] == '\\';
}

HMODULE this_library()
{
    HMODULE module = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&this_library), &module);
    return module;
}

std::string trimmed_item(const std::string& raw)
{
    std::string item = raw.substr(0, kListItemLimit);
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

bool is_absolute_path(const std::string& path)
{
    return (!path.empty() && path[0] == '/') || has_leading_pair(path) || path.find(':') != std::string::npos;
}

std::size_t normalize_path(std::string& path, char separator)
{
    std::string out;
    out.reserve(path.size());
    std::size_t i = 0;
    bool afterSeparator = false;
    if (has_leading_pair(path)) {
        out = "\\\\";
        i = 2;
        afterSeparator = true;
    }
    for (; i < path.size(); ++i) {
        if (is_separator(path[i])) {
            if (!afterSeparator)
                out += separator;
            afterSeparator = true;
        } else {
            out += path[i];
            afterSeparator = false;
        }
    }
    path.swap(out);
    return path.size();
}

void dir_of(std::string& out, const std::string& path, char separator)
{
    out = path;
    normalize_path(out, separator);
    const std::string::size_type last = out.rfind(separator);
    if (last == std::string::npos)
        out.clear();
    else
        out.resize(last + 1);
}

std::string module_path(std::intptr_t module)
{
    HMODULE handle = module == -1 ? this_library() : reinterpret_cast<HMODULE>(module);
    char buffer[kLogPathSize] = {0};
    const DWORD length = GetModuleFileNameA(handle, buffer, static_cast<DWORD>(kLogPathSize));
    if (length == 0)
        return std::string();
    buffer[kLogPathSize - 1] = '\0';
    return buffer;
}

void module_dir(std::string& out, std::intptr_t module)
{
    dir_of(out, module_path(module), '/');
}

bool join_path(std::string& base, const std::string& path, char separator)
{
    if (base.size() + path.size() + 2 > kLogPathSize)
        return false;
    std::string tail = path;
    normalize_path(base, separator);
    normalize_path(tail, separator);
    if (base.empty()) {
        base = tail;
        return true;
    }
    if (!tail.empty() && tail[0] == separator)
        tail.erase(0, 1);
    base += tail;
    return true;
}

std::string resolve_against_module(const std::string& path, std::intptr_t module)
{
    std::string joined;
    module_dir(joined, module);
    return join_path(joined, path, '/') ? joined : path;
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
    return static_cast<std::int32_t>(std::strtol(text.c_str(), nullptr, 0));
}

bool lookup_level_word(const std::string& word, std::int32_t& value) { return lookup_word(kLevelWords, word, value); }
bool lookup_style_word(const std::string& word, std::int32_t& value) { return lookup_word(kStyleWords, word, value); }

std::int64_t file_modification_time(const std::string& path)
{
    if (path.empty())
        return 0;
    struct _stat64 info;
    if (_stat64(path.c_str(), &info) != 0)
        return 0;
    return static_cast<std::int64_t>(info.st_mtime);
}
