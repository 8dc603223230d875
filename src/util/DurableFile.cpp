#include "util/DurableFile.h"

#include <cstdio>
#include <memory>

#ifdef _WIN32
#  include <io.h>
#  include <windows.h>
#else
#  include <unistd.h>
#endif

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { if (f) std::fclose(f); }
};
typedef std::unique_ptr<std::FILE, FileCloser> FilePtr;

bool syncToDisk(std::FILE* f)
{
#ifdef _WIN32
    return _commit(_fileno(f)) == 0;
#else
    return fsync(fileno(f)) == 0;
#endif
}

} // namespace

bool writeFileDurably(const std::string& path, const std::string& bytes)
{
    FilePtr f(std::fopen(path.c_str(), "wb"));
    if (!f)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f.get()) == bytes.size();
    ok = ok && std::fflush(f.get()) == 0;
    ok = ok && syncToDisk(f.get());
    // fclose reports write errors that buffering held back.
    ok = (std::fclose(f.release()) == 0) && ok;
    if (!ok)
        std::remove(path.c_str());
    return ok;
}

bool replaceFile(const std::string& from, const std::string& to)
{
#ifdef _WIN32
    return MoveFileExA(from.c_str(), to.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
    return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

bool readFileBytes(const std::string& path, std::string& bytes)
{
    FilePtr f(std::fopen(path.c_str(), "rb"));
    if (!f)
        return false;
    bytes.clear();
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f.get())) > 0)
        bytes.append(buffer, n);
    return std::ferror(f.get()) == 0;
}
