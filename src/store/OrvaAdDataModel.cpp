/*
 * Changes and copies the rule model's members under their mutexes. The public methods for the text
 * lists are thin: they pair a list with its own mutex and hand both to the helpers at the top,
 * while the folder map has its logic in insertAdData and removeAdData. No method here holds two
 * locks at once, so there is no lock order to keep, but two calls in a row are not one atomic
 * step. Getters return copies, which later changes to the model do not reach.
 */
#include "store/OrvaAdDataModel.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

typedef std::lock_guard<std::mutex> Lock;

// The text is checked before the lock is taken, so a refused one never waits for a reader or a
// save. A duplicate is dropped silently here; the variant for many texts reports it.
void insertUnique(std::mutex& mutex, TextList& list, const std::string& text)
{
    if (text.empty() || holdsNul(text))
        return;
    Lock lock(mutex);
    list.insertUnique(text);
}

// Returns positions in texts, not in the list: {"a", "", "a"} put into an empty list gives {1, 2},
// the empty text and the repeat.
std::vector<std::size_t> insertAllUnique(std::mutex& mutex, TextList& list, std::vector<std::string> texts)
{
    std::vector<std::size_t> leftOut;
    Lock lock(mutex);
    // The sum is an upper bound, reached when no text is left out.
    list.reserve(list.size() + texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        std::string& text = texts[i];
        // Moved, not copied: the texts are the caller's to give away.
        if (text.empty() || holdsNul(text) || !list.insertUnique(std::move(text)))
            leftOut.push_back(i);
    }
    return leftOut;
}

void removeFirst(std::mutex& mutex, TextList& list, const std::string& text)
{
    if (text.empty())
        return;
    Lock lock(mutex);
    list.removeFirst(text);
}

// Serves the folder map as well as the hashed lists; both have clear().
template <class List>
void clearList(std::mutex& mutex, List& list)
{
    Lock lock(mutex);
    list.clear();
}

template <class List>
List copyList(std::mutex& mutex, const List& list)
{
    Lock lock(mutex);
    // The return value is built before the lock is released, so the copy cannot mix two states of
    // the list.
    return list;
}

// For a TextList this overload wins over the template above, since a plain function is preferred
// to an equally good template. Callers thus get a vector, not the hashed list.
std::vector<std::string> copyList(std::mutex& mutex, const TextList& list)
{
    Lock lock(mutex);
    return list.toVector();
}

} // namespace

// Takes no lock and drops what the list held. The strings in texts are moved from, so only their
// number still means anything afterwards.
void OrvaAdDataModel::moveTexts(std::vector<std::string>& texts, TextList& list)
{
    list.clear();
    list.reserve(texts.size());
    for (std::string& text : texts)
        list.append(std::move(text));
}

void OrvaAdItemModel::addProcessName(const std::string& name)
{
    if (name.empty())
        return;
    // A linear search that compares exactly, so names differing only in case count as two. New
    // names go to the end, which keeps the order of insertion.
    if (std::find(m_processNames.begin(), m_processNames.end(), name) == m_processNames.end())
        m_processNames.push_back(name);
}

void OrvaAdItemModel::removeProcessName(const std::string& name)
{
    if (name.empty())
        return;
    auto it = std::find(m_processNames.begin(), m_processNames.end(), name);
    if (it != m_processNames.end())
        m_processNames.erase(it);
}

// An empty name is allowed: it creates the folder's rule without process names, or leaves the
// names of an existing one alone. For a folder already listed, any type but 1 is ignored: type 0
// followed by type 2 stays 0.
void OrvaAdDataModel::insertAdData(int type, const std::string& folder, const std::string& name)
{
    if (folder.empty() || holdsNul(folder) || holdsNul(name))
        return;
    Lock lock(m_adDataListMutex);
    auto it = m_adDataList.find(folder);
    if (it != m_adDataList.end()) {
        // A folder once of type 1 stays of type 1; an insert never lowers it.
        if (type == 1)
            it->second.m_type = 1;
        it->second.addProcessName(name);
        return;
    }
    OrvaAdItemModel item;
    item.addProcessName(name);
    item.m_type = type;
    // The folder is stored twice, as the map's key and in the item, and the two must stay equal.
    item.m_folderName = folder;
    m_adDataList.emplace(folder, std::move(item));
}

// An empty argument widens the removal: no folder means the name in all folders, no name means the
// whole folder. Both empty does nothing, so it cannot be used to clear the map.
void OrvaAdDataModel::removeAdData(const std::string& folder, const std::string& name)
{
    if (folder.empty() && name.empty())
        return;
    Lock lock(m_adDataListMutex);
    if (folder.empty()) {
        // Remove the name from every folder; a folder left without process
        // names (also one that never had any) goes with it.
        for (auto it = m_adDataList.begin(); it != m_adDataList.end();) {
            // The iterator moves on in just one of the two branches below: erase already returns
            // the next entry, and a further ++ would skip it.
            it->second.removeProcessName(name);
            if (it->second.m_processNames.empty())
                it = m_adDataList.erase(it);
            else
                ++it;
        }
        return;
    }
    auto it = m_adDataList.find(folder);
    if (it == m_adDataList.end())
        return;
    if (name.empty()) {
        m_adDataList.erase(it);
        return;
    }
    // With names {a, b}, removing a leaves {b}, and removing b then erases the folder. A folder
    // that had no names goes too, whatever name was given.
    it->second.removeProcessName(name);
    if (it->second.m_processNames.empty())
        m_adDataList.erase(it);
}

void OrvaAdDataModel::clearAdData() { clearList(m_adDataListMutex, m_adDataList); }

void OrvaAdDataModel::insertAdWhiteData(const std::string& text) { insertUnique(m_adWhiteListMutex, m_adWhiteList, text); }
void OrvaAdDataModel::removeAdWhiteData(const std::string& text) { removeFirst(m_adWhiteListMutex, m_adWhiteList, text); }
void OrvaAdDataModel::clearAdWhiteData() { clearList(m_adWhiteListMutex, m_adWhiteList); }

void OrvaAdDataModel::insertClientAdData(const std::string& text) { insertUnique(m_adClientListMutex, m_adClientList, text); }
void OrvaAdDataModel::removeClientAdData(const std::string& text) { removeFirst(m_adClientListMutex, m_adClientList, text); }
void OrvaAdDataModel::clearClientAdData() { clearList(m_adClientListMutex, m_adClientList); }

void OrvaAdDataModel::insertClientAdWhiteData(const std::string& text) { insertUnique(m_adClientWhiteListMutex, m_adClientWhiteList, text); }
void OrvaAdDataModel::removeClientAdWhiteData(const std::string& text) { removeFirst(m_adClientWhiteListMutex, m_adClientWhiteList, text); }
void OrvaAdDataModel::clearClientAdWhiteData() { clearList(m_adClientWhiteListMutex, m_adClientWhiteList); }

std::vector<std::size_t> OrvaAdDataModel::insertAdWhiteData(std::vector<std::string> texts)
{
    // Without the move, the by-value parameter would be copied once more on its way to the helper.
    return insertAllUnique(m_adWhiteListMutex, m_adWhiteList, std::move(texts));
}

std::vector<std::size_t> OrvaAdDataModel::insertClientAdData(std::vector<std::string> texts)
{
    return insertAllUnique(m_adClientListMutex, m_adClientList, std::move(texts));
}

std::vector<std::size_t> OrvaAdDataModel::insertClientAdWhiteData(std::vector<std::string> texts)
{
    return insertAllUnique(m_adClientWhiteListMutex, m_adClientWhiteList, std::move(texts));
}

// Replaces the whole list rather than adding to it. Only rules holding a zero byte are filtered
// out; repeats stay, and so does the order.
void OrvaAdDataModel::setSuspectedRules(const std::vector<std::string>& rules)
{
    std::vector<std::string> kept;
    kept.reserve(rules.size());
    std::copy_if(rules.begin(), rules.end(), std::back_inserter(kept),
                 [](const std::string& rule) { return !holdsNul(rule); });
    // The filtered copy is finished before the lock is taken, so the lock covers just the swap.
    // Being declared after kept, it is also released before kept frees the old rules.
    Lock lock(m_suspectedListMutex);
    m_suspectedList.swap(kept);
}

// A version holding a zero byte leaves the old one in place, whereas load clears such a version.
void OrvaAdDataModel::setAdBlockVersion(const std::string& version)
{
    if (holdsNul(version))
        return;
    Lock lock(m_versionMutex);
    m_adBlockVersion = version;
}

void OrvaAdDataModel::setAdSuspectVersion(const std::string& version)
{
    if (holdsNul(version))
        return;
    Lock lock(m_versionMutex);
    m_adSuspectVersion = version;
}

// Each version getter locks on its own, so a setter may run between two calls and the two versions
// read need not belong together.
std::string OrvaAdDataModel::getAdBlockVersion() const
{
    Lock lock(m_versionMutex);
    return m_adBlockVersion;
}

std::string OrvaAdDataModel::getAdSuspectVersion() const
{
    Lock lock(m_versionMutex);
    return m_adSuspectVersion;
}

// The mode is a single atomic value and needs no mutex; it is -1 until set or loaded.
void OrvaAdDataModel::setBlockType(int type) { m_blockType.store(type); }
int OrvaAdDataModel::getBlockType() const { return m_blockType.load(); }

OrvaAdDataList OrvaAdDataModel::getAdDataList() const { return copyList(m_adDataListMutex, m_adDataList); }
std::vector<std::string> OrvaAdDataModel::getAdWhiteList() const { return copyList(m_adWhiteListMutex, m_adWhiteList); }
// The suspected rules are a plain vector, so this call uses the copyList template, not the
// TextList overload.
std::vector<std::string> OrvaAdDataModel::getSuspectedList() const { return copyList(m_suspectedListMutex, m_suspectedList); }
std::vector<std::string> OrvaAdDataModel::getClientBlackList() const { return copyList(m_adClientListMutex, m_adClientList); }
std::vector<std::string> OrvaAdDataModel::getClientWhiteList() const { return copyList(m_adClientWhiteListMutex, m_adClientWhiteList); }
