// Whole files as bytes, for the store's tests (native and under Wine alike).
#ifndef ORVA_TESTS_STORE_FILES_H
#define ORVA_TESTS_STORE_FILES_H

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#ifdef _WIN32
#  include <windows.h>
#else
#  include <unistd.h>
#endif

// A new name for a test's own folder under the temporary folder. The
// process id keeps test programs that run at once apart (the native build
// beside another checkout's share one temporary folder), the count the
// fixtures of one program.
inline std::filesystem::path privateTestFolder(const std::string& prefix)
{
#ifdef _WIN32
    const unsigned long process = GetCurrentProcessId();
#else
    const unsigned long process = static_cast<unsigned long>(getpid());
#endif
    static std::atomic<int> counter{0};
    return std::filesystem::temp_directory_path() /
           (prefix + std::to_string(process) + "-" + std::to_string(counter++));
}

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
