// The text helpers of the line writer: bounded formatting, the conversions
// between narrow and wide text, the three-letter level codes and the buffer a
// line is built in. A line must never run past its buffer nor be lost to a
// character that does not convert, so each of them cuts or keeps rather than
// fails.
#ifndef ORVA_LOGGING_LOGTEXT_H
#define ORVA_LOGGING_LOGTEXT_H

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

// Bounded printf into a buffer that is always terminated; a text that does
// not fit is cut. Returns the length written.
std::size_t log_vformat(char* out, std::size_t size, const char* format, va_list args);
std::size_t log_vformat(wchar_t* out, std::size_t size, const wchar_t* format, va_list args);
std::size_t log_format(char* out, std::size_t size, const char* format, ...);
std::size_t log_format(wchar_t* out, std::size_t size, const wchar_t* format, ...);

// Conversions under the current C locale; bytes or characters that do not
// convert are kept one by one rather than losing the line.
std::wstring log_to_wide(const char* text);
std::string log_to_multibyte(const wchar_t* text);

// Three-letter code of a level: 0 and 1 "CRT", otherwise the level rounded
// up to a power of two 2^k names entry k + 1 of UNK CRT ERR WAN INF VBS DBG
// PRF TRC SPK, and anything past the table "UNK".
const char* log_level_code(std::uint32_t level);

// A text buffer that never runs past its end: what does not fit is cut.
template <class CH>
class Log_Text_Buffer {
public:
    Log_Text_Buffer(CH* buffer, std::size_t size) : m_buffer(buffer), m_size(size)
    {
        if (m_size)
            m_buffer[0] = 0;
    }
    // Appends as much of text as fits while keeping reserve places free.
    void append(const CH* text, std::size_t reserve = 0)
    {
        if (!text || m_size == 0)
            return;
        const std::size_t capacity = m_size - 1;
        const std::size_t limit = capacity > reserve ? capacity - reserve : 0;
        while (*text && m_length < limit)
            m_buffer[m_length++] = *text++;
        m_buffer[m_length] = 0;
    }
    // Appends an ASCII text, widened where CH is wide.
    void append_ascii(const char* text)
    {
        if (!text || m_size == 0)
            return;
        while (*text && m_length + 1 < m_size)
            m_buffer[m_length++] = static_cast<CH>(static_cast<unsigned char>(*text++));
        m_buffer[m_length] = 0;
    }
    std::size_t length() const { return m_length; }
    CH last() const { return m_length ? m_buffer[m_length - 1] : CH(0); }

private:
    CH* m_buffer;
    std::size_t m_size;
    std::size_t m_length = 0;
};

#endif
