// The in-memory rule model: advertisement-folder rules, four lists of texts,
// the suspected-window rules, the blocking mode and two version texts.
// Each list has a lock of its own, held only for one operation or one copy.
#ifndef ORVA_STORE_ORVAADDATAMODEL_H
#define ORVA_STORE_ORVAADDATAMODEL_H

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/archive/archive_exception.hpp>
#include <boost/serialization/map.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/utility.hpp>
#include <boost/serialization/vector.hpp>

// Every class of the rule file is at version 0. Boost 1.74 no longer traps a
// newer class version itself, so a file written by a newer layout stops
// reading here instead of being misread.
inline void refuseNewerVersion(unsigned int version)
{
    if (version > 0)
        throw boost::archive::archive_exception(boost::archive::archive_exception::unsupported_class_version);
}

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
    void serialize(Archive& ar, const unsigned int version)
    {
        refuseNewerVersion(version);
        ar & m_type;
        ar & m_folderName;
        ar & m_processNames;
    }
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

    // A consistent copy for saving: each list copied under its own lock, the
    // scalar fields under theirs.
    std::unique_ptr<OrvaAdDataModel> snapshot() const;

    // Serialised members, in file order. Only private snapshots and models
    // being loaded (which no other thread sees yet) go through here.
    template <class Archive>
    void serialize(Archive& ar, const unsigned int version)
    {
        refuseNewerVersion(version);
        ar & m_adDataList;
        ar & m_adWhiteList;
        ar & m_suspectedList;
        ar & m_adClientList;
        ar & m_adClientWhiteList;
        ar & m_adBlockVersion;
        ar & m_adSuspectVersion;
        int blockType = m_blockType.load();
        ar & blockType;
        m_blockType.store(blockType);
    }

private:
    std::atomic<int> m_blockType{-1};
    mutable std::mutex m_adDataListMutex;
    OrvaAdDataList m_adDataList;
    mutable std::mutex m_adWhiteListMutex;
    std::vector<std::string> m_adWhiteList;
    mutable std::mutex m_suspectedListMutex;
    std::vector<std::string> m_suspectedList;
    // Guards both version texts against a setter racing a getter or a save.
    mutable std::mutex m_versionMutex;
    std::string m_adBlockVersion;
    std::string m_adSuspectVersion;
    mutable std::mutex m_adClientListMutex;
    std::vector<std::string> m_adClientList;
    mutable std::mutex m_adClientWhiteListMutex;
    std::vector<std::string> m_adClientWhiteList;
};

#endif
