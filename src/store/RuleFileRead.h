// Reading the rule file's lists and texts. The serialization library sizes a
// list from its count and a text from its length before it reads them, so a
// damaged count asks for any amount of memory and a file cut inside a list
// leaves its unread entries behind as empty texts. These readers consume the
// same tokens, but they measure each count and length against the bytes left
// in the file first, and keep only entries read in full.
#ifndef ORVA_STORE_RULEFILEREAD_H
#define ORVA_STORE_RULEFILEREAD_H

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/basic_archive.hpp>
#include <boost/serialization/collection_size_type.hpp>
#include <boost/serialization/item_version_type.hpp>

#include <cstdint>
#include <istream>
#include <string>
#include <utility>
#include <vector>

// What the reading of one rule file keeps beside the archive.
struct RuleReadContext {
    std::istream* m_in = nullptr;       // the stream the archive reads
    std::uintmax_t m_size = 0;          // the bytes it holds in all
    const char* m_member = nullptr;     // the model member being read

    std::uintmax_t bytesLeft() const
    {
        if (!m_in || !*m_in)
            return 0;
        const std::streamoff at = m_in->tellg();
        return at < 0 || static_cast<std::uintmax_t>(at) > m_size ? 0 : m_size - static_cast<std::uintmax_t>(at);
    }
};

// The archive's own context, made on first use. Keyed by the address of one
// object, as the archive's helper collection wants a unique key.
template <class Archive>
RuleReadContext& ruleReadContext(Archive& ar)
{
    static char key;
    return ar.template get_helper<RuleReadContext>(&key);
}

[[noreturn]] inline void ruleFileDamaged()
{
    throw boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error);
}

// Every class of the rule file is at version 0. Boost 1.74 no longer traps a
// newer class version itself, so a file written by a newer layout stops
// reading here instead of being misread.
inline void refuseNewerVersion(unsigned int version)
{
    if (version > 0)
        throw boost::archive::archive_exception(boost::archive::archive_exception::unsupported_class_version);
}

// No path, process name, title or version holds a zero byte, and one in a
// text would cut it short (and split a list) wherever it is handed on as a
// C string; such texts are kept out of the model like empty ones.
inline bool holdsNul(const std::string& text) { return text.find('\0') != std::string::npos; }

// A text: its length, one space, its bytes. The text is set only once all of
// its bytes have been read.
template <class Archive>
void readText(Archive& ar, std::string& text)
{
    const RuleReadContext& context = ruleReadContext(ar);
    std::size_t size = 0;
    ar >> size;
    if (!context.m_in || context.m_in->get() == std::char_traits<char>::eof())
        ruleFileDamaged();
    if (size > context.bytesLeft())
        ruleFileDamaged();
    std::string read(size, '\0');
    if (size > 0 && !context.m_in->read(&read[0], static_cast<std::streamsize>(size)))
        ruleFileDamaged();
    text.swap(read);
}

// A collection's count and item version, as the library writes them. Each
// entry takes at least two bytes (a digit and the space before it), so a
// count the rest of the file cannot hold is damage.
template <class Archive>
std::size_t readCount(Archive& ar)
{
    boost::serialization::collection_size_type count;
    ar >> count;
    boost::serialization::item_version_type itemVersion(0);
    if (boost::archive::library_version_type(3) < ar.get_library_version())
        ar >> itemVersion;
    if (static_cast<std::size_t>(count) > ruleReadContext(ar).bytesLeft() / 2)
        ruleFileDamaged();
    return count;
}

// Stands in for a std::vector<std::string> while it is read: the same tokens
// and the same class information, one class for every such vector. Lists
// filled by the insert operations never hold an empty text, and one read
// from a file must not either: an empty path or name would match whatever
// could not be read.
enum class EmptyTexts { Drop, Keep };

struct TextListReader {
    std::vector<std::string>& m_list;
    EmptyTexts m_empty;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int version)
    {
        refuseNewerVersion(version);
        m_list.clear();
        const std::size_t count = readCount(ar);
        for (std::size_t i = 0; i < count; ++i) {
            std::string text;
            readText(ar, text);
            if ((!text.empty() || m_empty == EmptyTexts::Keep) && !holdsNul(text))
                m_list.push_back(std::move(text));
        }
    }
};

template <class Archive>
void readTextList(Archive& ar, std::vector<std::string>& list, EmptyTexts empty = EmptyTexts::Drop)
{
    TextListReader reader{list, empty};
    ar >> reader;
}

// Stands in for one entry of a std::map<std::string, Value>.
template <class Value>
struct MapEntryReader {
    std::string m_key;
    Value m_value;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int version)
    {
        refuseNewerVersion(version);
        readText(ar, m_key);
        ar >> m_value;
    }
};

// Stands in for a std::map<std::string, Value>. An entry goes in only once it
// is read in full; of two entries with one key the first stays.
template <class Map>
struct MapReader {
    Map& m_map;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int version)
    {
        refuseNewerVersion(version);
        m_map.clear();
        const std::size_t count = readCount(ar);
        for (std::size_t i = 0; i < count; ++i) {
            MapEntryReader<typename Map::mapped_type> entry;
            ar >> entry;
            if (!holdsNul(entry.m_key))
                m_map.emplace(std::move(entry.m_key), std::move(entry.m_value));
        }
    }
};

template <class Archive, class Map>
void readMap(Archive& ar, Map& map)
{
    MapReader<Map> reader{map};
    ar >> reader;
}

#endif
