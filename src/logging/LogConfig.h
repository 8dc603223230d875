// The file logger's configuration: the interface through which the logger
// reads it, the configuration object with its defaults, its INI keys and
// value words, the subject filter and the change check, and the path helpers
// that the logging code shares.
#ifndef ORVA_LOGGING_LOGCONFIG_H
#define ORVA_LOGGING_LOGCONFIG_H

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Output bits.
const std::int32_t LOG_OUTPUT_FILE = 1;
const std::int32_t LOG_OUTPUT_CONSOLE = 2;
const std::int32_t LOG_OUTPUT_DEBUGGER = 4;
const std::int32_t LOG_OUTPUT_MESSAGE_BOX = 8;

// Style bits, in the order in which their pieces appear in a line.
const std::int32_t LOG_STYLE_SHORT_TIME = 1;
const std::int32_t LOG_STYLE_LONG_TIME = 2;
const std::int32_t LOG_STYLE_LEVEL = 4;
const std::int32_t LOG_STYLE_THREAD = 8;
const std::int32_t LOG_STYLE_LINE_BREAK = 16;
const std::int32_t LOG_STYLE_SUBJECT = 32;
const std::int32_t LOG_STYLE_PROCESS = 64;
// Exactly this value: bare lines and no banners.
const std::int32_t LOG_STYLE_BARE = 256;

// A parse never leaves a smaller size limit: one line must always fit.
const std::uint32_t kLogMinimumMaxSize = 81920;
// Room of the path buffers of the logging code.
const std::size_t kLogPathSize = 260;

// What the logger reads of its configuration.
class Log_Cfg {
public:
    virtual std::string file() const = 0;
    virtual std::string title() const = 0;
    virtual std::string config_file() const = 0;
    virtual std::string locale() const = 0;
    virtual std::uint32_t maxsize() const = 0;
    virtual bool overwrite() const = 0;
    virtual std::int32_t output() const = 0;
    virtual std::int32_t level() const = 0;
    virtual std::int32_t style() const = 0;
    virtual std::int32_t subjects() const = 0;
    virtual bool flush() const = 0;
    virtual std::int32_t maxcount() const = 0;
    virtual std::int32_t mode() const = 0;
    virtual bool head() const = 0;
    virtual std::intptr_t module() const = 0;
    virtual std::int32_t console_level() const = 0;
    virtual std::int32_t charset() const = 0;
    virtual std::int64_t start_time() const = 0;
    virtual std::uint32_t start_tick() const = 0;

protected:
    ~Log_Cfg() = default; // never deleted through the interface
};

// Where parse reads its keys: a section of an INI file.
struct Log_Cfg_Heap {
    std::string m_section;
    std::string m_path;
};

// Reads keys through GetPrivateProfileStringA; lives within one parse.
class Log_Cfg_Heap_Reg : public Log_Cfg_Heap {
public:
    Log_Cfg_Heap_Reg() = default;
    virtual ~Log_Cfg_Heap_Reg();

    // A relative path is taken from this library's own folder.
    int open(const std::string& section, const std::string& path);
    // False for a missing key and for an empty value alike.
    bool read(const char* key, std::string& value) const;
    // Appends the items of the key's value (list splitting).
    bool read_list(const char* key, std::vector<std::string>& list) const;
    void close();
};

// --- helpers shared by the logging code --------------------------------------

// True for '/' or two backslashes at the start, or a ':' anywhere.
bool is_absolute_path(const std::string& path);
// Every '/' and '\' becomes separator and a run of them one; a leading pair of
// backslashes stays as it is. Returns the new length.
std::size_t normalize_path(std::string& path, char separator);
// The folder part of path, normalised, with its last separator; empty when
// path has none.
void dir_of(std::string& out, const std::string& path, char separator);
// Folder of a module (0 the host executable, -1 this library, else a module
// handle), with '/' separators and a trailing '/'.
void module_dir(std::string& out, std::intptr_t module);
// Path of a module as GetModuleFileNameA gives it; empty on failure.
std::string module_path(std::intptr_t module);
// base followed by path, both normalised; a path that starts with the
// separator loses it. False (base unchanged) when the result would not fit
// the path buffers.
bool join_path(std::string& base, const std::string& path, char separator);
// A relative path resolved against a module's folder; unchanged when the
// joined path would not fit.
std::string resolve_against_module(const std::string& path, std::intptr_t module);

// Items of a list value: split at ';' and ',' outside quotes, each cut to 399
// bytes and trimmed of spaces and control characters, empty ones dropped.
std::vector<std::string> split_log_list(const std::string& value);
// A number as strtol with base 0 reads it (0 for text that is no number).
std::int32_t parse_log_number(const std::string& text);
// The level and style words; false when the word is in no entry.
bool lookup_level_word(const std::string& word, std::int32_t& value);
bool lookup_style_word(const std::string& word, std::int32_t& value);
// Modification time of a file in seconds since 1970, 0 when it cannot be examined.
std::int64_t file_modification_time(const std::string& path);

// A number that threads read without the logger's lock while the reload
// check may change it under the lock.
template <class T>
class Log_Shared_Value {
public:
    Log_Shared_Value(T value = T()) : m_value(value) {}
    Log_Shared_Value(const Log_Shared_Value& other) : m_value(other.get()) {}
    Log_Shared_Value& operator=(const Log_Shared_Value& other)
    {
        set(other.get());
        return *this;
    }
    T get() const { return m_value.load(std::memory_order_relaxed); }
    void set(T value) { m_value.store(value, std::memory_order_relaxed); }

private:
    std::atomic<T> m_value;
};

// --- the configuration -------------------------------------------------------

template <class SRC, class IF>
class Log_Cfg_T : public IF {
public:
    Log_Cfg_T(const std::string& file, const std::string& title, std::int32_t mode)
        : m_file(file), m_title(title), m_style(mode == 1 || mode == 3 ? LOG_STYLE_BARE : 255), m_mode(mode)
    {
    }

    // Through the interface: what it has no getter for starts empty.
    explicit Log_Cfg_T(const IF& other)
        : m_file(other.file()), m_title(other.title()), m_maxsize(other.maxsize()), m_maxcount(other.maxcount()),
          m_output(other.output()), m_level(other.level()), m_style(other.style()), m_subjects(other.subjects()),
          m_overwrite(other.overwrite()), m_flush(other.flush()), m_head(other.head()), m_module(other.module()),
          m_section(), m_mode(other.mode()), m_locale(other.locale()), m_console_level(other.console_level()),
          m_charset(other.charset()), m_start_time(other.start_time()), m_start_tick(other.start_tick())
    {
    }

    Log_Cfg_T(const Log_Cfg_T&) = default;
    Log_Cfg_T& operator=(const Log_Cfg_T&) = default;

    std::string file() const override { return m_file; }
    std::string title() const override { return m_title; }
    std::string config_file() const override { return m_config_file; }
    std::string locale() const override { return m_locale; }
    std::uint32_t maxsize() const override { return m_maxsize; }
    bool overwrite() const override { return m_overwrite; }
    std::int32_t output() const override { return m_output.get(); }
    std::int32_t level() const override { return m_level.get(); }
    std::int32_t style() const override { return m_style.get(); }
    std::int32_t subjects() const override { return m_subjects; }
    bool flush() const override { return m_flush; }
    std::int32_t maxcount() const override { return m_maxcount; }
    std::int32_t mode() const override { return m_mode; }
    bool head() const override { return m_head; }
    std::intptr_t module() const override { return m_module; }
    std::int32_t console_level() const override { return m_console_level.get(); }
    std::int32_t charset() const override { return m_charset; }
    std::int64_t start_time() const override { return m_start_time; }
    std::uint32_t start_tick() const override { return m_start_tick; }

    const std::vector<std::string>& include() const { return m_include; }
    const std::vector<std::string>& exclude() const { return m_exclude; }
    const std::string& section() const { return m_section; }
    std::int64_t config_time() const { return m_config_time; }

    void set_output(std::int32_t output) { m_output.set(output); }
    void set_level(std::int32_t level)
    {
        m_level.set(level);
        m_console_level.set(level);
    }
    void set_flush(bool flush) { m_flush = flush; }
    void set_style(std::int32_t style) { m_style.set(style); }
    void set_module(std::intptr_t module) { m_module = module; }
    void set_start_time(std::int64_t start_time) { m_start_time = start_time; }
    void set_start_tick(std::uint32_t start_tick) { m_start_tick = start_tick; }
    void set_file(const std::string& file) { m_file = file; }
    void set_maxsize(std::uint32_t maxsize) { m_maxsize = maxsize; }
    void set_maxcount(std::int32_t maxcount) { m_maxcount = maxcount; }
    void set_overwrite(bool overwrite) { m_overwrite = overwrite; }
    void set_head(bool head) { m_head = head; }
    void set_charset(std::int32_t charset) { m_charset = charset; }
    void set_console_level(std::int32_t level) { m_console_level.set(level); }
    void set_subjects(std::int32_t subjects) { m_subjects = subjects; }
    void set_locale(const std::string& locale) { m_locale = locale; }
    void set_config_file(const std::string& path) { m_config_file = path; }
    void add_include(const std::string& item) { m_include.push_back(item); }
    void add_exclude(const std::string& item) { m_exclude.push_back(item); }

    // Overlays the keys of an INI section. A missing file, section or key
    // never fails: the field keeps its value.
    std::int32_t parse(const char* section, const char* path)
    {
        if (section)
            m_section = section;
        SRC source;
        source.open(m_section, path ? std::string(path) : m_config_file);
        if (path)
            m_config_file = path;
        if (!is_absolute_path(m_config_file))
            m_config_file = resolve_against_module(m_config_file, -1);
        m_config_time = file_modification_time(m_config_file);

        std::string text;
        auto number = [&](const char* key, std::int32_t fallback) {
            return source.read(key, text) ? parse_log_number(text) : fallback;
        };
        m_output.set(number("output", m_output.get()));
        m_subjects = number("subjects", m_subjects);
        m_maxsize = static_cast<std::uint32_t>(number("maxsize", static_cast<std::int32_t>(m_maxsize)));
        const std::int32_t overwrite = number("overwrite", 0);
        const std::int32_t flush = number("flush", 0);
        m_maxcount = number("maxcount", m_maxcount);
        m_mode = number("mode", m_mode);
        const std::int32_t head = number("head", m_head ? 1 : 0);
        if (source.read("locale", text))
            m_locale = text;
        const std::int32_t charset = number("charset", m_charset);
        const bool levelGiven = source.read("level", text);
        if (levelGiven)
            m_level.set(parse_log_number(text));
        const bool styleGiven = source.read("style", text);
        if (styleGiven)
            m_style.set(parse_log_number(text));
        const bool consoleGiven = source.read("console_level", text);
        if (consoleGiven)
            m_console_level.set(parse_log_number(text));

        m_overwrite = overwrite != 0;
        m_flush = flush != 0;
        m_head = head != 0;
        if (charset >= 0 && charset <= 2)
            m_charset = charset;

        if (source.read("title", text))
            m_title = text;
        if (source.read("file", text))
            m_file = text;
        source.read_list("include", m_include);
        source.read_list("exclude", m_exclude);

        std::int32_t word = 0;
        if (levelGiven && m_level.get() == 0 && source.read("level", text) && lookup_level_word(text, word))
            m_level.set(word);
        if (styleGiven && source.read("style", text) && lookup_style_word(text, word))
            m_style.set(word);
        if (consoleGiven && m_console_level.get() == 0 && source.read("console_level", text) &&
            lookup_level_word(text, word))
            m_console_level.set(word);
        if (levelGiven && !consoleGiven)
            m_console_level.set(m_level.get());
        if (m_maxsize < kLogMinimumMaxSize)
            m_maxsize = kLogMinimumMaxSize;
        source.close();
        return 0;
    }

    // True when the INI file's modification time differs from the one last
    // read, which it then records.
    bool config_changed()
    {
        const std::int64_t now = file_modification_time(m_config_file);
        if (now == m_config_time)
            return false;
        m_config_time = now;
        return true;
    }

    // The subject filter: an exclude hit refuses the line, an include hit
    // accepts it, and without includes every line is accepted.
    // Searches the message in place: a line costs no copy of its text.
    bool accepts(const char* message, const char* subject) const
    {
        const char* text = message ? message : "";
        auto hit = [&](const std::string& item) {
            return (subject && item == subject) || std::strstr(text, item.c_str()) != nullptr;
        };
        for (const std::string& item : m_exclude)
            if (hit(item))
                return false;
        for (const std::string& item : m_include)
            if (hit(item))
                return true;
        return m_include.empty();
    }

private:
    std::string m_file;
    std::string m_title;
    std::uint32_t m_maxsize = 10485760;
    std::int32_t m_maxcount = 20;
    Log_Shared_Value<std::int32_t> m_output{LOG_OUTPUT_FILE};
    Log_Shared_Value<std::int32_t> m_level{7};
    Log_Shared_Value<std::int32_t> m_style{255};
    std::int32_t m_subjects = -1;
    bool m_overwrite = false;
    bool m_flush = false;
    bool m_head = true;
    std::intptr_t m_module = 0;
    std::vector<std::string> m_include;
    std::vector<std::string> m_exclude;
    std::string m_config_file;
    std::string m_section = "logger";
    std::int64_t m_config_time = 0;
    std::int32_t m_mode = 0;
    std::string m_locale = ".ACP";
    Log_Shared_Value<std::int32_t> m_console_level{7};
    std::int32_t m_charset = 0;
    std::int64_t m_start_time = 0;
    std::uint32_t m_start_tick = 0;
};

// The configuration the logger uses.
typedef Log_Cfg_T<Log_Cfg_Heap_Reg, Log_Cfg> Log_Cfg_Default;

#endif
