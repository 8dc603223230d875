#include "store/RuleFile.h"

#include "store/OrvaAdDataModel.h"
#include "store/RuleFileRead.h"
#include "util/DurableFile.h"

#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <sstream>

namespace {

// The file is written and read as text in its own right: LF in the archive
// is CR LF on disk on every platform, as a text-mode stream on Windows gives.
std::string lfToCrLf(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

std::string crLfToLf(const std::string& bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (std::string::size_type i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            continue;
        out += bytes[i];
    }
    return out;
}

bool allDigits(const std::string& token)
{
    return !token.empty() && std::all_of(token.begin(), token.end(), [](char c) { return c >= '0' && c <= '9'; });
}

const char kHeaderText[] = "serialization::archive";

// The library version as the file states it, no longer than any version this
// reader could know.
bool libraryVersionIsReadable(const std::string& token)
{
    if (!allDigits(token) || token.size() > 5)
        return false;
    return std::stoul(token) <= boost::archive::BOOST_ARCHIVE_VERSION();
}

RuleFileRefusal checkPreamble(const std::string& text)
{
    std::istringstream in(text);
    std::string headerLength;
    if (!(in >> headerLength) || headerLength != std::to_string(sizeof kHeaderText - 1))
        return RuleFileRefusal::Header;
    in.get(); // the space before the header text
    std::string header(sizeof kHeaderText - 1, '\0');
    if (!in.read(&header[0], static_cast<std::streamsize>(header.size())) || header != kHeaderText)
        return RuleFileRefusal::Header;
    // The library reads the version as a number and goes on from where the
    // number ends, so "1-8" would leave it misaligned with the tokens checked
    // here (and send it off into class ids of its own making).
    std::string libraryVersion;
    if (!(in >> libraryVersion) || !libraryVersionIsReadable(libraryVersion))
        return RuleFileRefusal::LibraryVersion;
    static const char* const expected[] = {"0", "1", "0", "0"};
    for (const char* want : expected) {
        std::string token;
        if (!(in >> token) || token != want)
            return RuleFileRefusal::Preamble;
    }
    return RuleFileRefusal::None;
}

// Writes the archive's tokens as the text archive does: a space before each
// token but the first of a line, a text as its length, a space and its
// bytes, class information once before the first object of each class, and
// CR LF for each line end. The bytes go through a cursor into the buffer,
// which grows only when a token would not fit: a call into the string for
// each of a large file's hundred thousand tokens would cost more than the
// write of the file.
class RuleFileWriter {
public:
    RuleFileWriter(std::string& out, std::size_t capacity) : m_out(out)
    {
        m_out.resize(capacity < 256 ? 256 : capacity);
        m_at = &m_out[0];
        m_end = m_at + m_out.size();
        // The header, the model's pointer preamble (class id 0, tracking 1,
        // class version 0), then the object id on a line of its own.
        m_at = digits(m_at, sizeof kHeaderText - 1);
        put(" ");
        put(kHeaderText);
        number(static_cast<long long>(boost::archive::BOOST_ARCHIVE_VERSION()));
        put(" 0 1 0\r\n0");
    }

    void folderRules(const OrvaAdDataList& rules)
    {
        classInformation();
        collection(rules.size());
        bool first = true;
        for (const auto& entry : rules) {
            if (first)
                classInformation(); // the map's entry type
            text(entry.first);
            if (first)
                classInformation(); // OrvaAdItemModel
            number(entry.second.m_type);
            text(entry.second.m_folderName);
            texts(entry.second.m_processNames);
            first = false;
        }
    }

    // A vector of the folder rules or one of the model's hashed lists.
    template <class Texts>
    void texts(const Texts& list)
    {
        if (!m_textListWritten)
            classInformation();
        m_textListWritten = true;
        collection(list.size());
        for (const std::string& entry : list)
            text(entry);
    }

    // The length counts the text's bytes in memory; a line end inside the
    // text goes to disk as CR LF like every other, as a text-mode stream
    // writes it (and a text-mode reader gives back LF).
    void text(const std::string& value)
    {
        number(static_cast<long long>(value.size()));
        // Most texts are short names and paths: copied here a word at a
        // time, they cost less than a call of the C runtime each.
        if (value.size() <= kShortText) {
            room(2 * kShortText + 1);
            *m_at++ = ' ';
            m_at = shortText(m_at, value.data(), value.size());
            return;
        }
        if (value.find('\n') == std::string::npos) {
            room(value.size() + 1);
            *m_at++ = ' ';
            std::memcpy(m_at, value.data(), value.size());
            m_at += value.size();
            return;
        }
        room(2 * value.size() + 1);
        *m_at++ = ' ';
        m_at = withCrLf(m_at, value.data(), value.data() + value.size());
    }

    void number(long long value)
    {
        room(24);
        // The cursor is kept in a local: stores through a char pointer could
        // change any member, so a member cursor would be read back from
        // memory after each byte.
        char* out = m_at;
        *out++ = ' ';
        unsigned long long magnitude = static_cast<unsigned long long>(value);
        if (value < 0) {
            *out++ = '-';
            magnitude = 0ULL - magnitude;
        }
        // Every number of the file fits in 32 bits, whose division a 32-bit
        // processor does in one instruction rather than a library call.
        m_at = magnitude <= 0xffffffffULL ? digits(out, static_cast<std::uint32_t>(magnitude)) : digits(out, magnitude);
    }

    // The final line end; the buffer is cut to what was written.
    void end()
    {
        put("\r\n");
        m_out.resize(static_cast<std::size_t>(m_at - m_out.data()));
    }

private:
    // Tracking 0 and class version 0.
    void classInformation() { put(" 0 0"); }
    // The count and the item version 0.
    void collection(std::size_t count)
    {
        number(static_cast<long long>(count));
        put(" 0");
    }

    // A text of the writer's own: its size is known when this is compiled,
    // so the copy is a few moves rather than a call.
    template <std::size_t N>
    void put(const char (&bytes)[N])
    {
        room(N - 1);
        std::memcpy(m_at, bytes, N - 1);
        m_at += N - 1;
    }

    // The decimal digits of value at out; the end of them.
    template <class Unsigned>
    static char* digits(char* out, Unsigned value)
    {
        std::size_t count = 1;
        for (Unsigned rest = value; rest >= 10; rest /= 10)
            ++count;
        char* const end = out + count;
        char* at = end;
        do {
            *--at = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value > 0);
        return end;
    }

    // Copies a short text to out (room made) eight bytes at a time while
    // they hold no line feed, then the rest with CR before each LF; the end
    // of the copy.
    static char* shortText(char* out, const char* from, std::size_t size)
    {
        const char* const end = from + size;
        for (; end - from >= 8; from += 8, out += 8) {
            std::uint64_t word;
            std::memcpy(&word, from, 8);
            if (holdsLineFeed(word))
                break;
            std::memcpy(out, &word, 8);
        }
        return withCrLf(out, from, end);
    }

    static char* withCrLf(char* out, const char* from, const char* end)
    {
        for (; from < end; ++from) {
            if (*from == '\n')
                *out++ = '\r';
            *out++ = *from;
        }
        return out;
    }

    // Whether one of the word's eight bytes is LF: the bytes equal to LF are
    // zero after the exclusive or, and only a zero byte keeps its top bit
    // through the subtraction while its complement has it.
    static bool holdsLineFeed(std::uint64_t word)
    {
        const std::uint64_t ones = 0x0101010101010101ULL;
        const std::uint64_t x = word ^ (ones * '\n');
        return ((x - ones) & ~x & (ones * 0x80)) != 0;
    }

    // Room for n more bytes at the cursor.
    void room(std::size_t n)
    {
        if (static_cast<std::size_t>(m_end - m_at) >= n)
            return;
        const std::size_t used = static_cast<std::size_t>(m_at - m_out.data());
        m_out.resize(std::max(m_out.size() * 2, used + n));
        m_at = &m_out[0] + used;
        m_end = &m_out[0] + m_out.size();
    }

    static const std::size_t kShortText = 64;

    std::string& m_out;
    char* m_at = nullptr;
    char* m_end = nullptr;
    bool m_textListWritten = false;
};

} // namespace

void encodeRuleFileInto(const OrvaAdDataModel& model, std::string& out)
{
    // A change of a few rules: room for them beyond the last size.
    const std::size_t last = out.size();
    RuleFileWriter writer(out, std::max(out.capacity(), last + last / 8 + 4096));
    model.writeMembers(writer);
    writer.end();
}

std::string encodeRuleFile(const OrvaAdDataModel& model)
{
    std::string out;
    encodeRuleFileInto(model, out);
    return out;
}

std::string encodeRuleFileByArchive(const OrvaAdDataModel& model)
{
    std::ostringstream out;
    {
        boost::archive::text_oarchive archive(out);
        const OrvaAdDataModel* pointer = &model;
        archive << pointer;
    } // the archive writes its final line end when it closes
    return lfToCrLf(out.str());
}

RuleFileReading ruleFileRefusedForMemory()
{
    RuleFileReading reading;
    reading.m_report.m_status = RuleFileStatus::Refused;
    reading.m_report.m_refusal = RuleFileRefusal::Memory;
    return reading;
}

namespace {

// The archive's reading of the model from text whose preamble was checked.
// Throws std::bad_alloc, before which loaded may already hold a model.
void readModel(const std::string& text, RuleFileReport& report, OrvaAdDataModel*& loaded)
{
    std::istringstream in(text);
    std::unique_ptr<boost::archive::text_iarchive> archive;
    try {
        archive.reset(new boost::archive::text_iarchive(in));
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        // The header was checked above, so the library refusing it is rare.
        report.m_refusal = RuleFileRefusal::Header;
        return;
    }
    RuleReadContext& context = ruleReadContext(*archive);
    context.m_in = &in;
    context.m_size = text.size();
    try {
        // The library assigns the new model to the pointer before it reads
        // the members, so after damage it holds what was read up to there.
        *archive >> loaded;
        report.m_status = RuleFileStatus::Complete;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        const char* member = context.m_member;
        if (loaded) {
            report.m_status = RuleFileStatus::Partial;
            report.m_member = member ? member : "";
        } else {
            report.m_refusal = RuleFileRefusal::Preamble;
        }
    }
}

RuleFileReading decodeText(const std::string& text)
{
    RuleFileReading reading;
    RuleFileReport& report = reading.m_report;
    report.m_status = RuleFileStatus::Refused;
    report.m_refusal = checkPreamble(text);
    if (report.m_refusal != RuleFileRefusal::None)
        return reading;
    OrvaAdDataModel* loaded = nullptr;
    try {
        readModel(text, report, loaded);
    } catch (const std::bad_alloc&) {
        // What was read of a model that ran out of memory is not what the
        // file holds: keeping it would pass for the rules.
        delete loaded;
        return ruleFileRefusedForMemory();
    }
    reading.m_model.reset(loaded);
    return reading;
}

} // namespace

RuleFileReading decodeRuleFile(const std::string& bytes)
{
    try {
        return decodeText(crLfToLf(bytes));
    } catch (const std::bad_alloc&) {
        return ruleFileRefusedForMemory();
    }
}

RuleFileReading readRuleFile(const std::string& path)
{
    std::string bytes;
    try {
        if (!readFileBytes(path, bytes)) {
            RuleFileReading missing;
            missing.m_report.m_status = RuleFileStatus::Missing;
            return missing;
        }
    } catch (const std::bad_alloc&) {
        return ruleFileRefusedForMemory();
    }
    return decodeRuleFile(bytes);
}

const char* ruleFileStatusName(RuleFileStatus status)
{
    switch (status) {
    case RuleFileStatus::Complete: return "complete";
    case RuleFileStatus::Partial: return "partial";
    case RuleFileStatus::Refused: return "refused";
    case RuleFileStatus::Missing: return "missing";
    }
    return "missing";
}

const char* ruleFileRefusalName(RuleFileRefusal refusal)
{
    switch (refusal) {
    case RuleFileRefusal::None: return "none";
    case RuleFileRefusal::Header: return "header";
    case RuleFileRefusal::LibraryVersion: return "library version";
    case RuleFileRefusal::Preamble: return "preamble";
    case RuleFileRefusal::Memory: return "memory";
    }
    return "none";
}
