// The file logger: turns a message and its level into one line with a time,
// level, process and thread prefix, sends it to the log file, the console,
// the debugger output or a message box as its configuration says, keeps the
// file below its size limit by rotation, and serialises every file access
// with its lock.
#ifndef ORVA_LOGGING_LOGIMPL_H
#define ORVA_LOGGING_LOGIMPL_H

#include "logging/LogClock.h"
#include "logging/LogConfig.h"
#include "logging/LogFacade.h"
#include "logging/LogFileIO.h"
#include "logging/LogHeldLines.h"
#include "logging/LogLevels.h"
#include "logging/LogLineWidth.h"
#include "logging/LogLockWait.h"
#include "logging/LogMutex.h"
#include "logging/LogPath.h"
#include "logging/LogRotation.h"
#include "logging/LogText.h"

#include <windows.h>

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Sizes of the fixed buffers a line is built in.
const std::size_t kLogLineSize = 81920; // a line, and a formatted message
const std::size_t kLogPieceSize = 200;  // one bracketed piece
// The INI file is looked at again only after more than this many seconds.
const std::int64_t kLogReloadPeriod = 10;
// The line the logger writes once it holds its file's lock again after
// lines went out without it (the count of those lines):
// "日志文件锁已空闲：此前它被另一程序占用，有%u行未等锁写入"
const char kLogLockFreeAgainLine[] =
    "\xc8\xd5\xd6\xbe\xce\xc4\xbc\xfe\xcb\xf8\xd2\xd1\xbf\xd5\xcf\xd0\xa3\xba\xb4\xcb\xc7\xb0\xcb\xfc\xb1\xbb"
    "\xc1\xed\xd2\xbb\xb3\xcc\xd0\xf2\xd5\xbc\xd3\xc3\xa3\xac\xd3\xd0%u\xd0\xd0\xce\xb4\xb5\xc8\xcb\xf8\xd0\xb4"
    "\xc8\xeb";
// The same line when those lines went to the instance's held file and were
// then moved into the log, above this line (the count, the held file):
// "日志文件锁已空闲：此前它被另一程序占用，有%u行未等锁写入%s，已移至上方"
const char kLogLockFreeAgainMovedLine[] =
    "\xc8\xd5\xd6\xbe\xce\xc4\xbc\xfe\xcb\xf8\xd2\xd1\xbf\xd5\xcf\xd0\xa3\xba\xb4\xcb\xc7\xb0\xcb\xfc\xb1\xbb"
    "\xc1\xed\xd2\xbb\xb3\xcc\xd0\xf2\xd5\xbc\xd3\xc3\xa3\xac\xd3\xd0%u\xd0\xd0\xce\xb4\xb5\xc8\xcb\xf8\xd0\xb4"
    "\xc8\xeb%s\xa3\xac\xd2\xd1\xd2\xc6\xd6\xc1\xc9\xcf\xb7\xbd";

// The C-runtime locale the logger applies when it opens ("null" only asks,
// "empty" the user's default, "skip" nothing, anything else as given).
void apply_log_locale(const std::string& locale);
// The name of the lock that serialises the writing of one log file:
// "Orva_Logger_Mutex_" and the file's full path, letter case folded and every
// path separator turned into '_', so that every logger of every process that
// writes the file opens the same mutex.
std::string log_lock_name(const std::string& file);

// --- the logger --------------------------------------------------------------

template <class IO, class LOCK, class CFG>
class Log_Impl_T {
public:
    Log_Impl_T() : m_cfg("orva.log", "Running Information", 0) {}
    virtual ~Log_Impl_T() { close(); }
    Log_Impl_T(const Log_Impl_T&) = delete;
    Log_Impl_T& operator=(const Log_Impl_T&) = delete;

    // Applies cfg, sets the line clock's base, the locale and the file's
    // lock, and opens the file (creating its folder) with a "Created" banner.
    // 0, or the C-runtime error number of a file that did not open; the
    // logger then writes nothing to the file but its other outputs work.
    virtual std::int32_t open(const CFG* cfg, Log_IO* external, std::int32_t spare)
    {
        close();
        if (cfg)
            m_cfg = *cfg;
        if (m_cfg.start_time() == 0) {
            m_cfg.set_start_time(log_wall_seconds());
            m_cfg.set_start_tick(log_tick_count());
        }
        apply_log_locale(m_cfg.locale());
        open_lock();
        if (m_cfg.output() & LOG_OUTPUT_FILE) {
            Held held(*this);
            if (external) {
                m_io = external;
            } else {
                m_owned_io.reset(new IO());
                m_io = m_owned_io.get();
            }
            m_io->set_lock(m_lock);
            std::string folder;
            dir_of(folder, m_cfg.file(), '/');
            if (!folder.empty())
                make_dirs(folder, false, true); // a folder that cannot be made fails the open below
            const std::int32_t status = m_io->open(m_cfg.file().c_str(), m_lock, m_cfg.mode(), spare);
            if (status != 0)
                return status;
            if (m_cfg.head())
                write_head(true);
            if (held.file_lock() && !m_bypassing && move_held_lines_in())
                m_io->flush();
            m_io->set_cfg(&m_cfg);
        }
        if (m_cfg.output() & LOG_OUTPUT_CONSOLE) {
            if (AllocConsole()) {
                m_console_allocated = true;
                std::freopen("CONOUT$", "w+t", stdout);
            }
        }
        return 0;
    }

    // Writes the "End" banner and closes the file, then drops the lock.
    virtual std::int32_t close()
    {
        if (m_io) {
            Held held(*this);
            if (m_owned_io) {
                if (m_cfg.head())
                    write_tail(true);
                m_io->close();
                m_owned_io.reset();
            }
            m_io = nullptr;
        }
        m_held_io.reset(); // kept on disk until a logger of this process has the lock
        m_held_refused = false;
        if (m_owned_lock) {
            m_owned_lock->close();
            m_owned_lock.reset();
        }
        m_lock = nullptr;
        if (m_console_allocated) {
            FreeConsole();
            m_console_allocated = false;
        }
        return 0;
    }

    virtual std::int32_t lock(std::uint32_t timeout) { return m_lock ? m_lock->lock(timeout) : -1; }
    virtual std::int32_t unlock() { return m_lock ? m_lock->unlock() : -1; }

    virtual std::int32_t log_msg_w(std::int32_t level, const wchar_t* text)
    {
        return log_msg_i_w(nullptr, level, 0, text);
    }
    virtual std::int32_t log_msg(std::int32_t level, const char* text) { return log_msg_i(nullptr, level, 0, text); }

    // The wide line writer.
    virtual std::int32_t log_msg_i_w(const wchar_t* subject, std::int32_t level, std::int32_t style,
                                     const wchar_t* message)
    {
        const std::int64_t now = log_wall_seconds();
        reload_at(now);
        return write_line(subject, level, style, message, now, false);
    }

    // The line writer.
    virtual std::int32_t log_msg_i(const char* subject, std::int32_t level, std::int32_t style, const char* message)
    {
        const std::int64_t now = log_wall_seconds();
        reload_at(now);
        return write_line(subject, level, style, message, now, false);
    }

    virtual std::int32_t write_data(const void* bytes, std::size_t length)
    {
        if (!m_io)
            return -1;
        Held held(*this);
        return static_cast<std::int32_t>(output_now().write(bytes, length));
    }

    virtual void write_rule(char c)
    {
        if (!m_io || !m_io->handle())
            return;
        Held held(*this);
        const std::string rule = std::string(80, c) + "\n";
        Log_IO& out = output_now();
        if (m_cfg.charset() == 2)
            out.write_text_w(log_to_wide(rule.c_str()).c_str());
        else
            out.write_text(rule.c_str());
        out.flush();
    }

    virtual char* hex_text(std::uint32_t value, char* buffer, std::size_t size)
    {
        if (buffer && size > 8)
            std::snprintf(buffer, size, "%8x", static_cast<unsigned>(value));
        return buffer;
    }

    virtual const char* level_name(std::int32_t level) { return log_level_code(static_cast<std::uint32_t>(level)); }
    virtual std::size_t transform_line(char* /*buffer*/, std::size_t length) { return length; }
    virtual bool accept_any(std::int32_t /*value*/) { return true; }
    virtual bool subject_enabled(std::int32_t subject)
    {
        return subject >= 32 || (subject >= 0 && ((static_cast<std::uint32_t>(m_cfg.subjects()) >> subject) & 1u));
    }

    // The banner at open ("Created") and after a rotation ("Continued").
    virtual std::int32_t write_head(bool created)
    {
        if (m_cfg.style() == LOG_STYLE_BARE)
            return 0;
        if (!m_io)
            return -1;
        const std::string application = module_path(0);
        std::string module = m_cfg.module() != 0 ? module_path(m_cfg.module()) : std::string();
        if (module == application)
            module.clear();
        const std::string version = file_version(module.empty() ? application : module);
        char stamp[kLogStampSize];
        time_text(stamp, sizeof stamp, false, false);
        char banner[kLogBannerSize];
        format_head_banner(banner, sizeof banner, m_cfg.title(), created, stamp, application, GetCurrentProcessId(),
                           version);
        write_banner(banner);
        return 0;
    }

    // The banner at close ("End") and before a rotation ("Continue").
    virtual std::int32_t write_tail(bool end)
    {
        if (m_cfg.style() == LOG_STYLE_BARE)
            return 0;
        if (!m_io)
            return -1;
        char stamp[kLogStampSize];
        time_text(stamp, sizeof stamp, false, false);
        char banner[kLogBannerSize];
        format_tail_banner(banner, sizeof banner, m_cfg.title(), end, stamp, GetCurrentProcessId());
        write_banner(banner);
        return 0;
    }

    // Keeps the old text in a dated backup (or drops it with overwrite),
    // prunes old backups and empties the file in place.
    virtual std::int32_t rotate()
    {
        const std::string file = m_cfg.file();
        std::string name = file;
        if (!m_cfg.overwrite()) {
            char stamp[kLogStampSize];
            time_text(stamp, sizeof stamp, true, false);
            name = backup_name_for(file, stamp);
            // A backup name the system cannot take would fail every rotation
            // and let the file grow without end: empty it in place instead.
            if (name.size() >= kLogPathSize)
                name = file;
        }
        if (m_cfg.maxcount() > 0)
            prune_backups(file, m_cfg.maxcount());
        if (m_cfg.head())
            write_tail(false);
        const std::int32_t result = m_io ? m_io->backup(name.c_str()) : -1;
        if (m_cfg.head())
            write_head(false);
        return result;
    }

    // The line clock's stamp: file-name form, short form or long form.
    virtual char* time_text(char* out, std::size_t size, bool file_form, bool short_form)
    {
        return stamp_at(out, size, log_wall_seconds(), file_form, short_form);
    }

    // Re-reads the INI file when it changed, at most once in ten seconds;
    // only output, level, flush and style reach an open logger.
    virtual std::int32_t check_reload() { return reload_at(log_wall_seconds()); }

    void flush_io()
    {
        Held held(*this);
        if (m_io)
            output_now().flush();
    }

    // The body of the level entry points: formats the message (only when
    // the level is written) into a fixed buffer, cutting what does not fit,
    // and writes it; with flush the file is flushed within the same hold of
    // the lock as the write.
    template <class CH>
    std::int32_t log_entry(std::int32_t level, bool flush, const CH* format, va_list args)
    {
        // Before the output test: an INI that turned the output off must be
        // able to turn it on again.
        const std::int64_t now = log_wall_seconds();
        reload_at(now);
        if (m_cfg.output() == 0)
            return 0;
        CH message[kLogLineSize];
        message[0] = CH(0);
        if ((level & m_cfg.level()) && format)
            log_vformat(message, kLogLineSize, format, args);
        return write_line(static_cast<const CH*>(nullptr), level, 0, message, now, flush);
    }

    const CFG& cfg() const { return m_cfg; }
    Log_IO* io() const { return m_io; }
    Log_Mutex* lock_object() const { return m_lock; }

private:
    // One scope of file access: the threads of this logger take turns
    // always; the file's lock, shared with other processes, is waited for
    // only within its bound (see LogLockWait.h).
    class Held {
    public:
        explicit Held(Log_Impl_T& logger)
            : m_logger(logger), m_threads(logger.m_threads), m_outer(logger.m_file_lock_held)
        {
            m_file_lock = m_logger.take_file_lock();
            m_logger.m_file_lock_held = m_file_lock;
        }
        ~Held()
        {
            m_logger.m_file_lock_held = m_outer;
            if (m_file_lock)
                m_logger.unlock();
        }
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;
        // Whether the file's lock is held, so that the file may be rotated.
        bool file_lock() const { return m_file_lock; }

    private:
        Log_Impl_T& m_logger;
        std::lock_guard<std::recursive_mutex> m_threads;
        bool m_outer; // the state of an enclosing hold, back when this one ends
        bool m_file_lock = false;
    };

    // Waits for the file's lock within its bound; a lock that stays taken
    // (by a program that holds it, or another instance that is suspended)
    // sends the lines to the held file instead (see output_now), so that no
    // line is lost or torn and no thread of the library waits on it. Called
    // with m_threads held.
    bool take_file_lock()
    {
        const std::int32_t result = m_lock ? m_lock->lock(logLockWaitFor(m_bypassing)) : -1;
        switch (judgeLogLockWait(result, m_bypassing)) {
        case LogLockVerdict::Held:
            return true;
        case LogLockVerdict::HeldAgain:
            note_lock_free_again();
            return true;
        case LogLockVerdict::Bypassed:
            m_bypassing = true;
            return false;
        default:
            return false;
        }
    }

    // Where file output goes now (m_threads held): the log itself while its
    // lock is held, or when there is no lock to wait for; while another
    // keeps the lock, the held file of this instance, which no other
    // process writes, so that its lines stay whole. The log itself only if
    // the held file cannot be opened.
    Log_IO& output_now()
    {
        if (m_file_lock_held || !m_bypassing)
            return *m_io;
        if (!m_held_io && !m_held_refused) {
            m_held_io.reset(new IO());
            if (m_held_io->open(held_file().c_str(), nullptr, log_held_mode(m_cfg.mode()), 0) != 0) {
                m_held_io.reset();
                m_held_refused = true;
            }
        }
        return m_held_io ? *m_held_io : *m_io;
    }

    std::string held_file() const { return log_held_file_name(m_cfg.file(), GetCurrentProcessId()); }

    // Once the lock is back: moves the held file's lines into the log and
    // says once, in the log, that the lock came back and how many lines
    // went out without it.
    void note_lock_free_again()
    {
        const std::uint32_t count = m_unlocked_lines;
        m_bypassing = false;
        m_unlocked_lines = 0;
        m_held_refused = false;
        m_held_io.reset(); // flushed and closed before it is read
        if (!m_io)
            return;
        if (!move_held_lines_in())
            write_notice(kLogLockFreeAgainLine, count, "");
        m_io->flush();
    }

    // With the lock held: the lines of this process's held file, if there
    // is one (also one left by an instance that ended while the lock was
    // taken, whose process id this one has), go into the log, followed by
    // the line that says so. false when there was none.
    bool move_held_lines_in()
    {
        const std::string held = held_file();
        if (GetFileAttributesA(held.c_str()) == INVALID_FILE_ATTRIBUTES)
            return false;
        std::uint32_t moved = 0;
        // A file not read to its end is kept: the notice names it.
        if (move_held_lines(held, *m_io, log_text_mode(m_cfg.mode()), moved))
            DeleteFileA(held.c_str());
        write_notice(kLogLockFreeAgainMovedLine, moved, held.c_str());
        return true;
    }

    // One line of the logger's own, shaped and tagged like every other line.
    void write_notice(const char* format, std::uint32_t count, const char* path)
    {
        const std::string tag = logTagText();
        std::string message(tag.size() + std::strlen(format) + std::strlen(path) + 16, '\0');
        std::memcpy(&message[0], tag.data(), tag.size());
        const std::size_t length =
            log_format(&message[tag.size()], message.size() - tag.size(), format, static_cast<unsigned>(count), path);
        message.resize(tag.size() + length);
        std::vector<char> line(message.size() + kLogPieceSize * 4);
        build_line(line.data(), line.size(), static_cast<const char*>(nullptr), LOG_LEVEL_WAN, m_cfg.style(),
                   message.c_str(), log_wall_seconds());
        Log_Line_Width<char>::write_file(*m_io, line.data(),
                                         m_cfg.charset() == Log_Line_Width<char>::kOtherWidthCharset);
    }

    // A line reads the wall clock once, for the reload check and its stamp
    // alike: under Wine a reading costs about as much as the rest of the
    // stamp.
    std::int32_t reload_at(std::int64_t now)
    {
        if (now - m_last_reload.load() <= kLogReloadPeriod)
            return 0;
        Held held(*this);
        if (m_cfg.config_changed()) {
            CFG copy(m_cfg);
            copy.parse(nullptr, nullptr);
            m_cfg.set_output(copy.output());
            m_cfg.set_level(copy.level());
            m_cfg.set_flush(copy.flush());
            m_cfg.set_style(copy.style());
        }
        m_last_reload.store(now);
        return 0;
    }

    char* stamp_at(char* out, std::size_t size, std::int64_t now, bool file_form, bool short_form)
    {
        return format_stamp(out, size, line_clock(now, log_tick_count(), m_cfg.start_time(), m_cfg.start_tick()),
                            file_form, short_form);
    }

    // Two instances of one host write the same file: the lock is named
    // after the file, so that they take turns with every line and every
    // rotation. When the system refuses the name, the lock object stands in
    // with a mutex of its own, which still serialises this logger's threads.
    void open_lock()
    {
        const std::string name = log_lock_name(m_cfg.file());
        m_owned_lock.reset(new LOCK(nullptr, false));
        m_lock = m_owned_lock.get();
        const std::int32_t error = m_lock->open(name.c_str());
        if (error != 0) {
            std::printf("Log_Impl_T::open open lock name %s failed, error = %d.\n", name.c_str(),
                        static_cast<int>(error));
            std::fflush(stdout);
        }
    }

    void write_banner(const char* banner)
    {
        Log_IO& out = output_now();
        if (m_cfg.charset() == 2)
            out.write_text_w(log_to_wide(banner).c_str());
        else
            out.write_text(banner);
        out.flush();
    }

    bool exceeds_limit(std::uint32_t size, std::size_t length) const
    {
        return static_cast<std::uint64_t>(size) + length > static_cast<std::uint64_t>(m_cfg.maxsize());
    }

    static UINT message_box_icon(std::int32_t level)
    {
        return level == LOG_LEVEL_ERR ? MB_ICONERROR : MB_ICONINFORMATION;
    }

    // Both line writers after the reload check; Log_Line_Width says where
    // they differ. The file part is one hold of the lock: size test,
    // rotation, write and, when asked or configured, the flush.
    template <class CH>
    std::int32_t write_line(const CH* subject, std::int32_t level, std::int32_t style, const CH* message,
                            std::int64_t now, bool flush)
    {
        typedef Log_Line_Width<CH> Width;
        if (style == 0)
            style = m_cfg.style();
        const std::int32_t output = m_cfg.output();
        if (output == 0 || (level & m_cfg.level()) == 0 || !accepts_line(message, subject))
            return 0;
        CH line[kLogLineSize];
        const std::size_t length = build_line(line, kLogLineSize, subject, level, style, message, now);
        const bool otherWidth = m_cfg.charset() == Width::kOtherWidthCharset;
        if ((output & LOG_OUTPUT_FILE) && m_io) {
            Held held(*this);
            try {
                // Only with the file's lock: another instance may be writing.
                if (held.file_lock() && exceeds_limit(m_io->size(), length))
                    rotate();
                if (!held.file_lock())
                    ++m_unlocked_lines;
                Log_IO& out = output_now();
                Width::write_file(out, line, otherWidth);
                if (flush || m_cfg.flush())
                    out.flush();
            } catch (...) {
                std::fputs(Width::catch_text(), stdout);
            }
        }
        if ((output & LOG_OUTPUT_CONSOLE) && (level & m_cfg.console_level()))
            Width::print(line, otherWidth);
        if (output & LOG_OUTPUT_DEBUGGER)
            Width::debugger(line);
        if (output & LOG_OUTPUT_MESSAGE_BOX)
            return Width::message_box(line, m_cfg.title(), message_box_icon(level));
        return 0;
    }

    bool accepts_line(const char* message, const char* subject) const { return m_cfg.accepts(message, subject); }

    bool accepts_line(const wchar_t* message, const wchar_t* subject) const
    {
        if (m_cfg.include().empty() && m_cfg.exclude().empty())
            return true;
        const std::string narrowSubject = subject ? log_to_multibyte(subject) : std::string();
        return m_cfg.accepts(message ? log_to_multibyte(message).c_str() : "",
                             subject ? narrowSubject.c_str() : nullptr);
    }

    template <class CH>
    std::size_t build_line(CH* line, std::size_t size, const CH* subject, std::int32_t level, std::int32_t style,
                           const CH* message, std::int64_t now)
    {
        Log_Text_Buffer<CH> out(line, size);
        char piece[kLogPieceSize];
        if (style & (LOG_STYLE_LONG_TIME | LOG_STYLE_SHORT_TIME)) {
            char stamp[kLogStampSize];
            stamp_at(stamp, sizeof stamp, now, false, (style & LOG_STYLE_LONG_TIME) == 0);
            log_format(piece, sizeof piece, "[%s]", stamp);
            out.append_ascii(piece);
        }
        if (style & LOG_STYLE_LEVEL) {
            log_format(piece, sizeof piece, "[%s]", level_name(level));
            out.append_ascii(piece);
        }
        if (style & LOG_STYLE_PROCESS) {
            log_format(piece, sizeof piece, "[Px%04x]", static_cast<unsigned>(GetCurrentProcessId()));
            out.append_ascii(piece);
        }
        if (style & LOG_STYLE_THREAD) {
            log_format(piece, sizeof piece, "[Tx%04x]", static_cast<unsigned>(GetCurrentThreadId()));
            out.append_ascii(piece);
        }
        if ((style & LOG_STYLE_SUBJECT) && subject) {
            CH subjectPiece[kLogPieceSize];
            log_format(subjectPiece, kLogPieceSize, Log_Line_Width<CH>::subject_format(), subject);
            out.append(subjectPiece);
        }
        if (out.length())
            out.append_ascii(" ");
        // A message too long for the line is cut, keeping room for the break.
        const bool lineBreak = (style & LOG_STYLE_LINE_BREAK) != 0;
        out.append(message, lineBreak ? 1 : 0);
        if (lineBreak && out.last() != CH('\n') && out.last() != CH('\r'))
            out.append_ascii("\n");
        return out.length();
    }

    CFG m_cfg;
    Log_IO* m_io = nullptr;
    std::unique_ptr<IO> m_owned_io;
    Log_Mutex* m_lock = nullptr;
    std::unique_ptr<LOCK> m_owned_lock;
    std::atomic<std::int64_t> m_last_reload{0};
    bool m_console_allocated = false;
    std::recursive_mutex m_threads; // this logger's threads take turns
    bool m_bypassing = false;       // the last wait for the file's lock ran out
    std::uint32_t m_unlocked_lines = 0; // since then
    bool m_file_lock_held = false;  // within a hold that has the file's lock
    std::unique_ptr<IO> m_held_io;  // this instance's lines while another keeps the lock
    bool m_held_refused = false;    // the held file did not open: write the log itself
};

#endif
