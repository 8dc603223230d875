/*
 * Keeps texts in a linked list for their order and finds them through two indexes that point into
 * its nodes: one by the text itself, one by a key computed from it. Additions and removals update
 * both, so no view or pointer outlives its node. The key index starts with the first lookup by
 * key, which sets m_keyOf; until then addKey and dropKey do nothing.
 */
#include "store/TextList.h"

#include <algorithm>
#include <utility>

// The other list's iterators and views point into its own nodes, so the index is built anew here.
TextList::TextList(const TextList& other) : m_texts(other.m_texts)
{
    m_listed.reserve(m_texts.size());
    for (Entry it = m_texts.begin(); it != m_texts.end(); ++it) {
        auto found = m_listed.find(*it);
        if (found == m_listed.end())
            m_listed.emplace(std::string_view(*it), Listed{it, 1});
        else
            ++found->second.count;
    }
}

TextList& TextList::operator=(const TextList& other)
{
    if (this != &other) {
        TextList copy(other);
        // Swapped lists keep their nodes, so the copy's iterators and views stay good. The old key
        // index points to nodes that leave with the copy, so it is dropped.
        m_texts.swap(copy.m_texts);
        m_listed.swap(copy.m_listed);
        m_keyOf = nullptr;
        m_byKey.clear();
    }
    return *this;
}

void TextList::append(std::string text)
{
    m_texts.push_back(std::move(text));
    // The index must view the stored node, since text has been moved from.
    const Entry entry = std::prev(m_texts.end());
    auto found = m_listed.find(*entry);
    if (found == m_listed.end())
        m_listed.emplace(std::string_view(*entry), Listed{entry, 1});
    else
        ++found->second.count;
    addKey(*entry);
}

bool TextList::insertUnique(std::string text)
{
    if (m_listed.find(text) != m_listed.end())
        return false;
    m_texts.push_back(std::move(text));
    const Entry entry = std::prev(m_texts.end());
    m_listed.emplace(std::string_view(*entry), Listed{entry, 1});
    addKey(*entry);
    return true;
}

bool TextList::removeFirst(const std::string& text)
{
    auto found = m_listed.find(text);
    if (found == m_listed.end())
        return false;
    const Entry first = found->second.first;
    const std::size_t count = found->second.count;
    // The view is of the entry that goes: the index entry goes with it and,
    // for a text listed more than once, comes back for the next copy.
    m_listed.erase(found);
    if (count > 1) {
        // Only a list read from a file holds a text twice; the next copy is
        // looked for after the first.
        Entry next = std::next(first);
        while (next != m_texts.end() && *next != *first)
            ++next;
        // With a, b, a the count is 2: the third entry becomes the first "a", with count 1.
        if (next != m_texts.end())
            m_listed.emplace(std::string_view(*next), Listed{next, count - 1});
    }
    // Must precede the erase, as dropKey reads the text and compares its address.
    dropKey(*first);
    m_texts.erase(first);
    return true;
}

void TextList::clear()
{
    m_listed.clear();
    m_texts.clear();
    m_byKey.clear();
}

bool TextList::contains(const std::string& text) const { return m_listed.find(text) != m_listed.end(); }

const std::string* TextList::firstWithKey(const std::string& key, KeyFunction keyOf) const
{
    indexKeys(keyOf);
    auto found = m_byKey.find(key);
    return found == m_byKey.end() || found->second.empty() ? nullptr : found->second.front();
}

std::vector<const std::string*> TextList::allWithKey(const std::string& key, KeyFunction keyOf) const
{
    indexKeys(keyOf);
    auto found = m_byKey.find(key);
    return found == m_byKey.end() ? std::vector<const std::string*>() : found->second;
}

std::vector<std::string> TextList::toVector() const { return std::vector<std::string>(m_texts.begin(), m_texts.end()); }

// Holds one key function's index at a time: another keyOf discards it and reads the whole list
// again.
void TextList::indexKeys(KeyFunction keyOf) const
{
    if (m_keyOf == keyOf)
        return;
    m_byKey.clear();
    m_keyOf = keyOf;
    for (const std::string& text : m_texts)
        addKey(text);
}

void TextList::addKey(const std::string& text) const
{
    if (m_keyOf)
        m_byKey[m_keyOf(text)].push_back(&text);
}

void TextList::dropKey(const std::string& text) const
{
    if (!m_keyOf)
        return;
    auto found = m_byKey.find(m_keyOf(text));
    if (found == m_byKey.end())
        return;
    std::vector<const std::string*>& entries = found->second;
    // Compares addresses, not texts, so another copy of the same text keeps its place.
    entries.erase(std::remove(entries.begin(), entries.end(), &text), entries.end());
    if (entries.empty())
        m_byKey.erase(found);
}
