#include "logging/LogHeldLines.h"

#include "logging/LogFileIO.h"

#include <cstdio>
#include <string>

std::string log_held_file_name(const std::string& file, unsigned long pid)
{
    return file + "." + std::to_string(pid) + ".held";
}

std::int32_t log_held_mode(std::int32_t mode)
{
    return log_text_mode(mode) ? 0 : 1;
}

bool log_text_mode(std::int32_t mode)
{
    return mode != 1 && mode != 3;
}

bool move_held_lines(const std::string& held, Log_IO& out, bool textMode, std::uint32_t& lines)
{
    lines = 0;
    std::FILE* in = std::fopen(held.c_str(), "rb");
    if (!in)
        return false;
    // Read in binary: a text-mode read would end at the first Ctrl-Z byte,
    // which a window title in a line may hold.
    std::string line;
    bool whole = true;
    char chunk[8192]; // the line writer already keeps two large buffers on this stack
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, in)) > 0;) {
        for (std::size_t i = 0; i < got; ++i) {
            line.push_back(chunk[i]);
            if (chunk[i] != '\n')
                continue;
            if (textMode && line.size() > 1 && line[line.size() - 2] == '\r')
                line.erase(line.size() - 2, 1);
            whole = whole && out.write(line.data(), line.size()) == line.size();
            ++lines;
            line.clear();
        }
    }
    if (!line.empty()) // a last line cut short when its writer ended
        whole = whole && out.write(line.data(), line.size()) == line.size();
    whole = whole && !std::ferror(in);
    std::fclose(in);
    return whole;
}
