#include "store/RuleFile.h"

#include "store/OrvaAdDataModel.h"

#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>

#include <algorithm>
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

bool preambleIsSound(const std::string& text)
{
    std::istringstream in(text);
    int headerLength = 0;
    if (!(in >> headerLength) || headerLength < 0)
        return false;
    in.get(); // the space before the header text
    std::string header(static_cast<std::string::size_type>(headerLength), '\0');
    if (!in.read(&header[0], headerLength))
        return false;
    // The library reads the version as a number and goes on from where the
    // number ends, so "1-8" would leave it misaligned with the tokens checked
    // here (and send it off into class ids of its own making).
    std::string libraryVersion;
    if (!(in >> libraryVersion) || !allDigits(libraryVersion))
        return false;
    static const char* const expected[] = {"0", "1", "0", "0"};
    for (const char* want : expected) {
        std::string token;
        if (!(in >> token) || token != want)
            return false;
    }
    return true;
}

} // namespace

std::string encodeRuleFile(const OrvaAdDataModel& model)
{
    std::ostringstream out;
    {
        boost::archive::text_oarchive archive(out);
        const OrvaAdDataModel* pointer = &model;
        archive << pointer;
    } // the archive writes its final line end when it closes
    return lfToCrLf(out.str());
}

RuleFileReading decodeRuleFile(const std::string& bytes)
{
    RuleFileReading reading;
    const std::string text = crLfToLf(bytes);
    if (!preambleIsSound(text))
        return reading;
    std::istringstream in(text);
    OrvaAdDataModel* loaded = nullptr;
    try {
        boost::archive::text_iarchive archive(in);
        // The library assigns the new model to the pointer before it reads
        // the members, so after damage it holds what was read up to there.
        archive >> loaded;
        reading.m_status = RuleFileStatus::Complete;
    } catch (const std::exception&) {
        reading.m_status = loaded ? RuleFileStatus::Partial : RuleFileStatus::Refused;
    }
    reading.m_model.reset(loaded);
    return reading;
}
