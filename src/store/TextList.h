// One of the model's lists of texts: in the host's order (the rule file's),
// with a hashed index, so that an insert, a remove and a lookup each cost
// the same however long the list is. A list read from a file may hold a
// text more than once; the inserts never add a second copy. Not locked:
// the model holds the list's lock around every call.
#ifndef ORVA_STORE_TEXTLIST_H
#define ORVA_STORE_TEXTLIST_H

#include <cstddef>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class TextList
{
public:
    typedef std::list<std::string>::const_iterator const_iterator;
    // The key by which entries are also looked up (a path's software folder).
    typedef std::string (*KeyFunction)(const std::string&);

    TextList() = default;
    TextList(const TextList& other);
    TextList& operator=(const TextList& other);
    // A moved list keeps its nodes, so the index's views stay good.
    TextList(TextList&&) = default;
    TextList& operator=(TextList&&) = default;

    // Appends text, also when it is listed already (a file's list as it is).
    void append(std::string text);
    // Appends text unless it is listed; false when it was.
    bool insertUnique(std::string text);
    // Erases the first entry equal to text; false when there is none.
    bool removeFirst(const std::string& text);
    void clear();

    bool contains(const std::string& text) const;
    // The first entry whose key (by keyOf) is key, or null. Each entry's key
    // is computed once, the first time the list is asked with keyOf, and
    // kept with it while it is listed.
    const std::string* firstWithKey(const std::string& key, KeyFunction keyOf) const;
    // The entries whose key is key, in list order (empty when none).
    std::vector<const std::string*> allWithKey(const std::string& key, KeyFunction keyOf) const;

    std::size_t size() const { return m_texts.size(); }
    bool empty() const { return m_texts.empty(); }
    const_iterator begin() const { return m_texts.begin(); }
    const_iterator end() const { return m_texts.end(); }
    std::vector<std::string> toVector() const;
    void reserve(std::size_t count) { m_listed.reserve(count); }

private:
    typedef std::list<std::string>::iterator Entry;
    // The first entry of a text and how many entries hold it; the view is of
    // that first entry's text, which a list node keeps in place.
    struct Listed {
        Entry first;
        std::size_t count;
    };

    void indexKeys(KeyFunction keyOf) const;
    void addKey(const std::string& text) const;
    void dropKey(const std::string& text) const;

    std::list<std::string> m_texts;
    std::unordered_map<std::string_view, Listed> m_listed;
    // Entries by key, each key's entries in list order; built on the first
    // question by key and kept up to date from then on.
    mutable KeyFunction m_keyOf = nullptr;
    mutable std::unordered_map<std::string, std::vector<const std::string*>> m_byKey;
};

#endif
