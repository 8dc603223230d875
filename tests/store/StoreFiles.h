// Whole files as bytes, for the store's tests (native and under Wine alike).
#ifndef ORVA_TESTS_STORE_FILES_H
#define ORVA_TESTS_STORE_FILES_H

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

inline std::string readBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void writeBytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

#endif
