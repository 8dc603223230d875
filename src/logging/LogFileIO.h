// The file logger's output: the output interface, its implementation on a
// C-runtime stream, the folder and file helpers of rotation and the version
// text of the banner. Nothing here takes a lock: the logger calls these
// operations while it holds its own.
#ifndef ORVA_LOGGING_LOGFILEIO_H
#define ORVA_LOGGING_LOGFILEIO_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class Log_Mutex;
class Log_Cfg;

class Log_IO {
public:
    virtual std::int32_t open(const char* name, Log_Mutex* lock, std::int32_t mode, std::int32_t spare) = 0;
    virtual std::int32_t close() = 0;
    virtual std::size_t write(const void* bytes, std::size_t length) = 0;
    virtual int write_text_w(const wchar_t* text) = 0;
    virtual int write_text(const char* text) = 0;
    virtual std::int32_t truncate() = 0;
    virtual void flush() = 0;
    virtual std::uint32_t size() = 0;
    virtual std::int32_t backup(const char* new_name) = 0;
    virtual std::FILE* handle() = 0;
    virtual Log_IO& set_lock(Log_Mutex* lock) = 0;
    virtual Log_Mutex* get_lock() = 0;
    virtual Log_IO& set_cfg(Log_Cfg* cfg) = 0;
    virtual Log_Cfg* get_cfg() = 0;

protected:
    ~Log_IO() = default; // never deleted through the interface
};

// Open modes: 1 append binary, 2 write text, 3 write binary, any other
// value append text (the mode of this system's log file).
class Log_IO_FILE : public Log_IO {
public:
    Log_IO_FILE() = default;
    virtual ~Log_IO_FILE();
    Log_IO_FILE(const Log_IO_FILE&) = delete;
    Log_IO_FILE& operator=(const Log_IO_FILE&) = delete;

    std::int32_t open(const char* name, Log_Mutex* lock, std::int32_t mode, std::int32_t spare) override;
    std::int32_t close() override;
    std::size_t write(const void* bytes, std::size_t length) override;
    int write_text_w(const wchar_t* text) override;
    int write_text(const char* text) override;
    std::int32_t truncate() override;
    void flush() override;
    std::uint32_t size() override;
    std::int32_t backup(const char* new_name) override;
    std::FILE* handle() override { return m_stream; }
    Log_IO& set_lock(Log_Mutex* lock) override;
    Log_Mutex* get_lock() override { return m_lock; }
    Log_IO& set_cfg(Log_Cfg* cfg) override;
    Log_Cfg* get_cfg() override { return m_cfg; }

    const std::string& name() const { return m_name; }

private:
    std::FILE* m_stream = nullptr;
    std::string m_name;
    Log_Mutex* m_lock = nullptr; // the logger's
    Log_Cfg* m_cfg = nullptr;    // the logger's
};

// Gives an output type a type of its own through a token.
template <class T, class TOK>
class Log_Uni_Type : public T {
public:
    ~Log_Uni_Type() override {}
};

struct __LOG_TOK_Log_IO_FILE_Vantic_LoggerLog_IO_FILE__ {};

typedef Log_Uni_Type<Log_IO_FILE, __LOG_TOK_Log_IO_FILE_Vantic_LoggerLog_IO_FILE__> Log_File_Output;

// The folders make_dirs creates, in order: every prefix of path ending
// before a separator or at the end, after a drive ("C:\") or UNC start
// ("\\server\", which names no folder that could be made).
std::vector<std::string> make_dirs_prefixes(const std::string& path);
// Creates the folders of path: 0, -1 (empty path; existing folder with
// fail_if_exists; several missing levels without several_levels) or the
// system's error code.
std::int32_t make_dirs(const std::string& path, bool fail_if_exists, bool several_levels);
// Appends folder/name, normalised with '/', for every file matching
// pattern; searches matching folders too when subfolders is set. 0, or the
// C-runtime error number when nothing matched.
std::int32_t list_files(const std::string& folder, const std::string& pattern, std::vector<std::string>& out,
                        bool subfolders);
// FileVersion of a file's version resource; empty when it has none.
std::string file_version(const std::string& path);

#endif
