// The in-memory rule model: advertisement-folder rules, four lists of texts,
// the suspected-window rules, the blocking mode and two version texts.
// Each list has a lock of its own, held only for one operation, one lookup
// or one copy.
#ifndef ORVA_STORE_ORVAADDATAMODEL_H
#define ORVA_STORE_ORVAADDATAMODEL_H

#include "store/RuleFileRead.h"
#include "store/TextList.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <boost/serialization/map.hpp>
#include <boost/serialization/split_member.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/utility.hpp>
#include <boost/serialization/vector.hpp>

// One advertisement-folder rule (the value type of m_adDataList).
class OrvaAdItemModel
{
public:
    int m_type = 0;
    std::string m_folderName;
    std::vector<std::string> m_processNames;

    // Appends name unless it is empty or already listed.
    void addProcessName(const std::string& name);
    // Erases the first entry equal to name; an empty name changes nothing.
    void removeProcessName(const std::string& name);

    template <class Archive>
    void save(Archive& ar, const unsigned int /*version*/) const
    {
        ar << m_type;
        ar << m_folderName;
        ar << m_processNames;
    }

    template <class Archive>
    void load(Archive& ar, const unsigned int version)
    {
        refuseNewerVersion(version);
        ar >> m_type;
        readText(ar, m_folderName);
        readTextList(ar, m_processNames);
    }

    BOOST_SERIALIZATION_SPLIT_MEMBER()
};

typedef std::map<std::string, OrvaAdItemModel> OrvaAdDataList;

class OrvaAdDataModel
{
public:
    OrvaAdDataModel() = default;
    OrvaAdDataModel(const OrvaAdDataModel&) = delete;
    OrvaAdDataModel& operator=(const OrvaAdDataModel&) = delete;

    // Rule operations, after the engine has folded their texts.
    void insertAdData(int type, const std::string& folder, const std::string& name);
    void removeAdData(const std::string& folder, const std::string& name);
    void clearAdData();

    void insertAdWhiteData(const std::string& text);
    void removeAdWhiteData(const std::string& text);
    void clearAdWhiteData();

    void insertClientAdData(const std::string& text);
    void removeClientAdData(const std::string& text);
    void clearClientAdData();

    void insertClientAdWhiteData(const std::string& text);
    void removeClientAdWhiteData(const std::string& text);
    void clearClientAdWhiteData();

    void setSuspectedRules(const std::vector<std::string>& rules);

    // Each text inserted as by the insert of one, in one hold of the lock and
    // in time that grows with the number of texts, not its square (a tool
    // that imports a whole list). The texts are taken over (a caller that
    // has no more use for them moves them in, and none is copied). The
    // result: the positions in texts of those left out (empty, holding a
    // zero byte, or listed already).
    std::vector<std::size_t> insertAdWhiteData(std::vector<std::string> texts);
    std::vector<std::size_t> insertClientAdData(std::vector<std::string> texts);
    std::vector<std::size_t> insertClientAdWhiteData(std::vector<std::string> texts);

    void setAdBlockVersion(const std::string& version);
    void setAdSuspectVersion(const std::string& version);
    std::string getAdBlockVersion() const;
    std::string getAdSuspectVersion() const;

    void setBlockType(int type);
    int getBlockType() const;

    // Readers: copies taken under the list's lock.
    OrvaAdDataList getAdDataList() const;
    std::vector<std::string> getAdWhiteList() const;
    std::vector<std::string> getSuspectedList() const;
    std::vector<std::string> getClientBlackList() const;
    std::vector<std::string> getClientWhiteList() const;

    // Readers without a copy: read(list) runs under the list's lock, and
    // whatever it gives back is the answer. For lookups that cost the same
    // however long the list is (a judgement of a started program), not for
    // long work: every insert and save of that list waits meanwhile.
    template <class Read>
    auto readAdDataList(Read read) const -> decltype(read(std::declval<const OrvaAdDataList&>()))
    {
        std::lock_guard<std::mutex> lock(m_adDataListMutex);
        return read(static_cast<const OrvaAdDataList&>(m_adDataList));
    }
    template <class Read>
    auto readAdWhiteList(Read read) const -> decltype(read(std::declval<const TextList&>()))
    {
        std::lock_guard<std::mutex> lock(m_adWhiteListMutex);
        return read(static_cast<const TextList&>(m_adWhiteList));
    }
    template <class Read>
    auto readClientBlackList(Read read) const -> decltype(read(std::declval<const TextList&>()))
    {
        std::lock_guard<std::mutex> lock(m_adClientListMutex);
        return read(static_cast<const TextList&>(m_adClientList));
    }
    template <class Read>
    auto readClientWhiteList(Read read) const -> decltype(read(std::declval<const TextList&>()))
    {
        std::lock_guard<std::mutex> lock(m_adClientWhiteListMutex);
        return read(static_cast<const TextList&>(m_adClientWhiteList));
    }

    // Hands the serialised members, in file order, to writer while each
    // one's lock is held: writer.folderRules(map), writer.texts(list) for the
    // four lists, writer.text(version) for both versions, then
    // writer.number(blockType). A save encodes the lists where they are,
    // without copying the model first.
    template <class Writer>
    void writeMembers(Writer& writer) const
    {
        {
            std::lock_guard<std::mutex> lock(m_adDataListMutex);
            writer.folderRules(m_adDataList);
        }
        writeTexts(writer, m_adWhiteListMutex, m_adWhiteList);
        writeTexts(writer, m_suspectedListMutex, m_suspectedList);
        writeTexts(writer, m_adClientListMutex, m_adClientList);
        writeTexts(writer, m_adClientWhiteListMutex, m_adClientWhiteList);
        {
            std::lock_guard<std::mutex> lock(m_versionMutex);
            writer.text(m_adBlockVersion);
            writer.text(m_adSuspectVersion);
        }
        writer.number(m_blockType.load());
    }

    // The serialization library's own view of the members, in file order:
    // the layout's definition, which the reader follows and the rule file's
    // own writer matches byte for byte. Only models that no other thread
    // sees go through here.
    template <class Archive>
    void save(Archive& ar, const unsigned int /*version*/) const
    {
        // The hashed lists go to the library as the vectors it knows.
        const std::vector<std::string> adWhiteList = m_adWhiteList.toVector();
        const std::vector<std::string> adClientList = m_adClientList.toVector();
        const std::vector<std::string> adClientWhiteList = m_adClientWhiteList.toVector();
        ar << m_adDataList;
        ar << adWhiteList;
        ar << m_suspectedList;
        ar << adClientList;
        ar << adClientWhiteList;
        ar << m_adBlockVersion;
        ar << m_adSuspectVersion;
        const int blockType = m_blockType.load();
        ar << blockType;
    }

    template <class Archive>
    void load(Archive& ar, const unsigned int version)
    {
        refuseNewerVersion(version);
        RuleReadContext& context = ruleReadContext(ar);
        context.m_member = "m_adDataList";
        readMap(ar, m_adDataList);
        context.m_member = "m_adWhiteList";
        readTexts(ar, m_adWhiteList);
        context.m_member = "m_suspectedList";
        // The host may hand over empty rules; they are kept as it gave them.
        readTextList(ar, m_suspectedList, EmptyTexts::Keep);
        context.m_member = "m_adClientList";
        readTexts(ar, m_adClientList);
        context.m_member = "m_adClientWhiteList";
        readTexts(ar, m_adClientWhiteList);
        context.m_member = "m_adBlockVersion";
        readText(ar, m_adBlockVersion);
        if (holdsNul(m_adBlockVersion))
            m_adBlockVersion.clear();
        context.m_member = "m_adSuspectVersion";
        readText(ar, m_adSuspectVersion);
        if (holdsNul(m_adSuspectVersion))
            m_adSuspectVersion.clear();
        context.m_member = "m_blockType";
        int blockType = -1;
        ar >> blockType;
        m_blockType.store(blockType);
    }

    BOOST_SERIALIZATION_SPLIT_MEMBER()

private:
    // Read as the vector it is in the file (one class for every list of
    // texts), then moved into the hashed list, file order and all; a read
    // that stops at damage keeps the entries read before it.
    template <class Archive>
    static void readTexts(Archive& ar, TextList& list)
    {
        std::vector<std::string> texts;
        try {
            readTextList(ar, texts);
        } catch (...) {
            moveTexts(texts, list);
            throw;
        }
        moveTexts(texts, list);
    }
    static void moveTexts(std::vector<std::string>& texts, TextList& list);

    template <class Writer, class List>
    static void writeTexts(Writer& writer, std::mutex& mutex, const List& list)
    {
        std::lock_guard<std::mutex> lock(mutex);
        writer.texts(list);
    }

    std::atomic<int> m_blockType{-1};
    mutable std::mutex m_adDataListMutex;
    OrvaAdDataList m_adDataList;
    mutable std::mutex m_adWhiteListMutex;
    TextList m_adWhiteList;
    mutable std::mutex m_suspectedListMutex;
    std::vector<std::string> m_suspectedList;
    // Guards both version texts against a setter racing a getter or a save.
    mutable std::mutex m_versionMutex;
    std::string m_adBlockVersion;
    std::string m_adSuspectVersion;
    mutable std::mutex m_adClientListMutex;
    TextList m_adClientList;
    mutable std::mutex m_adClientWhiteListMutex;
    TextList m_adClientWhiteList;
};

#endif
