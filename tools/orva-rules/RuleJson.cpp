#include "RuleJson.h"

#include "Codepage.h"

#include "store/OrvaAdDataModel.h"
#include "util/TextUtil.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <set>
#include <unordered_set>
#include <utility>

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

std::string indexed(const std::string& field, size_t index)
{
    return field + "[" + std::to_string(index) + "]";
}

std::string toUtf8(const std::string& text, unsigned codepage, const std::string& field)
{
    std::string utf8, back;
    // Only an exact round trip keeps show and import byte for byte.
    if (!convertCodepage(text, codepage, kUtf8Codepage, utf8) ||
        !convertCodepage(utf8, kUtf8Codepage, codepage, back) || back != text)
        throw RuleJsonError(field, "the text is not valid in code page " + std::to_string(codepage));
    return utf8;
}

ordered_json textsToJson(const std::vector<std::string>& texts, unsigned codepage, const std::string& field)
{
    ordered_json list = ordered_json::array();
    for (size_t i = 0; i < texts.size(); ++i)
        list.push_back(toUtf8(texts[i], codepage, indexed(field, i)));
    return list;
}

const char* typeName(const json& value)
{
    if (value.is_number_integer())
        return "an integer";
    if (value.is_number())
        return "a number";
    if (value.is_string())
        return "a string";
    if (value.is_boolean())
        return "true or false";
    if (value.is_array())
        return "a list";
    if (value.is_object())
        return "an object";
    return "null";
}

void expect(bool ok, const json& value, const std::string& field, const char* wanted)
{
    if (!ok)
        throw RuleJsonError(field, std::string("expected ") + wanted + ", got " + typeName(value));
}

void refuseUnknownMembers(const json& object, const std::string& where, const std::set<std::string>& known)
{
    for (auto member = object.begin(); member != object.end(); ++member)
        if (!known.count(member.key()))
            throw RuleJsonError(where.empty() ? member.key() : where + "." + member.key(), "unknown field");
}

int intField(const json& value, const std::string& field)
{
    expect(value.is_number_integer(), value, field, "an integer");
    const bool fits = value.is_number_unsigned()
                          ? value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<int>::max())
                          : value.get<std::int64_t>() >= std::numeric_limits<int>::min() &&
                                value.get<std::int64_t>() <= std::numeric_limits<int>::max();
    if (!fits)
        throw RuleJsonError(field, "the integer is out of range");
    return static_cast<int>(value.get<std::int64_t>());
}

// The text of a JSON string in the code page, taken out of the JSON value
// when it needs no conversion; false when it is no string or cannot be
// written in the code page.
bool takeText(json& value, unsigned codepage, std::string& text)
{
    if (!value.is_string())
        return false;
    std::string& utf8 = value.get_ref<std::string&>();
    if (convertsAsIs(utf8, kUtf8Codepage, codepage)) {
        text = std::move(utf8);
        return true;
    }
    return convertCodepage(utf8, kUtf8Codepage, codepage, text);
}

[[noreturn]] void refuseText(const json& value, const std::string& field, unsigned codepage)
{
    expect(value.is_string(), value, field, "a string");
    throw RuleJsonError(field, "the text cannot be written in code page " + std::to_string(codepage));
}

std::string textField(json& value, const std::string& field, unsigned codepage)
{
    std::string text;
    if (!takeText(value, codepage, text))
        refuseText(value, field, codepage);
    return text;
}

// An entry's field name is made only for an error: a list of a few hundred
// thousand entries would otherwise make as many names as texts.
std::vector<std::string> textList(json& value, const std::string& field, unsigned codepage)
{
    expect(value.is_array(), value, field, "a list of strings");
    std::vector<std::string> texts(value.size());
    for (size_t i = 0; i < value.size(); ++i)
        if (!takeText(value[i], codepage, texts[i]))
            refuseText(value[i], indexed(field, i), codepage);
    return texts;
}

bool hasUpperAscii(const std::string& text)
{
    return std::any_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// The library lower-cases the folder names, process names and paths a host
// inserts and compares them with lower-cased names and paths, so an entry
// stored with an upper-case letter would never match: it is stored as the
// host's insert stores it. True when text changed.
bool foldAsHostInserts(std::string& text)
{
    if (!hasUpperAscii(text))
        return false; // most entries: no copy
    text = toLowerAscii(text);
    return true;
}

// Collects the warnings of one import.
class Warnings {
public:
    explicit Warnings(std::vector<std::string>& lines) : m_lines(lines) {}

    void add(const std::string& field, const std::string& message) { m_lines.push_back(field + ": " + message); }

    // The store keeps a list free of empty and repeated entries; seen holds
    // the list's entries before this one. field() names the entry; it is
    // made only for a warning, which most entries of a long list never get.
    template <class Field>
    void checkListed(const std::string& text, std::unordered_set<std::string>& seen, Field field)
    {
        if (text.empty())
            add(field(), "an empty entry is left out");
        else if (!seen.insert(text).second)
            add(field(), "a repeated entry is left out");
    }

    // Why the store would leave an entry out of a list it began empty, if
    // it does: empty, a zero byte, or else listed already.
    static const char* leftOutReason(const std::string& text)
    {
        return text.empty()     ? "an empty entry is left out"
               : holdsNul(text) ? "an entry with a zero byte is left out"
                                : "a repeated entry is left out";
    }

    static const char* const kFolded;

private:
    std::vector<std::string>& m_lines;
};

const char* const Warnings::kFolded =
    "stored in lower case, as the library stores what a host inserts (it compares with lower-cased names and paths)";

void readFolderRule(json& item, const std::string& field, unsigned codepage, OrvaAdDataModel& model,
                    Warnings& warnings, std::set<std::string>& keys)
{
    expect(item.is_object(), item, field, "an object");
    refuseUnknownMembers(item, field, {"key", "type", "folder", "processNames"});
    if (!item.contains("key"))
        throw RuleJsonError(field + ".key", "missing");
    std::string key = textField(item["key"], field + ".key", codepage);
    const int type = item.contains("type") ? intField(item["type"], field + ".type") : 0;
    const std::string folder = item.contains("folder") ? textField(item["folder"], field + ".folder", codepage) : key;
    std::vector<std::string> names = item.contains("processNames")
                                         ? textList(item["processNames"], field + ".processNames", codepage)
                                         : std::vector<std::string>();
    if (key.empty()) {
        warnings.add(field + ".key", "a rule without a folder is left out");
        return;
    }
    // The folder name given is compared before the key is folded: the
    // store writes the key there in any case.
    const bool folderDiffers = folder != key;
    if (foldAsHostInserts(key))
        warnings.add(field + ".key", Warnings::kFolded);
    if (!keys.insert(key).second) {
        warnings.add(field + ".key", "a repeated folder: its process names join the earlier rule, its type is "
                                     "kept only if it is 1");
    }
    if (folderDiffers)
        warnings.add(field + ".folder", "the folder name is always the key");
    model.insertAdData(type, key, "");
    std::unordered_set<std::string> seen;
    for (size_t i = 0; i < names.size(); ++i) {
        const auto nameField = [&] { return indexed(field + ".processNames", i); };
        if (foldAsHostInserts(names[i]))
            warnings.add(nameField(), Warnings::kFolded);
        warnings.checkListed(names[i], seen, nameField);
        model.insertAdData(type, key, names[i]);
    }
}

} // namespace

ordered_json ruleFileToJson(const RuleFileShown& file, unsigned codepage)
{
    ordered_json object;
    object["status"] = ruleFileStatusName(file.m_report.m_status);
    if (file.m_report.m_status == RuleFileStatus::Partial)
        object["stoppedIn"] = stoppedInField(file);
    const std::string reason = refusalReason(file);
    if (!reason.empty())
        object["reason"] = reason;
    if (!file.hasModel())
        return object;

    const OrvaAdDataModel& model = *file.m_model;
    object["blockType"] = model.getBlockType();
    object["adBlockVersion"] = toUtf8(model.getAdBlockVersion(), codepage, "adBlockVersion");
    object["adSuspectVersion"] = toUtf8(model.getAdSuspectVersion(), codepage, "adSuspectVersion");
    object["suspectedRules"] = textsToJson(model.getSuspectedList(), codepage, "suspectedRules");
    object["whiteList"] = textsToJson(model.getAdWhiteList(), codepage, "whiteList");
    object["clientBlackList"] = textsToJson(model.getClientBlackList(), codepage, "clientBlackList");
    object["clientWhiteList"] = textsToJson(model.getClientWhiteList(), codepage, "clientWhiteList");
    ordered_json rules = ordered_json::array();
    size_t index = 0;
    for (const auto& entry : model.getAdDataList()) {
        const std::string field = indexed("folderRules", index++);
        ordered_json rule;
        rule["key"] = toUtf8(entry.first, codepage, field + ".key");
        rule["type"] = entry.second.m_type;
        rule["folder"] = toUtf8(entry.second.m_folderName, codepage, field + ".folder");
        rule["processNames"] = textsToJson(entry.second.m_processNames, codepage, field + ".processNames");
        rules.push_back(rule);
    }
    object["folderRules"] = rules;
    return object;
}

void modelFromJson(json object, unsigned codepage, OrvaAdDataModel& model,
                   std::vector<std::string>& warningLines)
{
    expect(object.is_object(), object, "", "a JSON object");
    refuseUnknownMembers(object, "",
                         {"status", "stoppedIn", "reason", "blockType", "adBlockVersion", "adSuspectVersion",
                          "suspectedRules", "whiteList", "clientBlackList", "clientWhiteList", "folderRules"});
    Warnings warnings(warningLines);

    if (object.contains("blockType"))
        model.setBlockType(intField(object["blockType"], "blockType"));
    if (object.contains("adBlockVersion"))
        model.setAdBlockVersion(textField(object["adBlockVersion"], "adBlockVersion", codepage));
    if (object.contains("adSuspectVersion"))
        model.setAdSuspectVersion(textField(object["adSuspectVersion"], "adSuspectVersion", codepage));
    if (object.contains("suspectedRules"))
        model.setSuspectedRules(textList(object["suspectedRules"], "suspectedRules", codepage));

    // The host's inserts of all three lists fold their entries.
    struct ListField {
        const char* name;
        std::vector<std::size_t> (OrvaAdDataModel::*insert)(std::vector<std::string>);
    } lists[] = {
        {"whiteList", &OrvaAdDataModel::insertAdWhiteData},
        {"clientBlackList", &OrvaAdDataModel::insertClientAdData},
        {"clientWhiteList", &OrvaAdDataModel::insertClientAdWhiteData},
    };
    for (const ListField& list : lists) {
        if (!object.contains(list.name))
            continue;
        std::vector<std::string> texts = textList(object[list.name], list.name, codepage);
        // What the warnings say of each entry, noted before the texts move
        // into the model.
        struct EntryNote {
            const char* leftOutReason;
            bool folded;
        };
        std::vector<EntryNote> notes(texts.size());
        for (size_t i = 0; i < texts.size(); ++i) {
            const bool folded = foldAsHostInserts(texts[i]);
            notes[i] = {Warnings::leftOutReason(texts[i]), folded};
        }
        // The model is new, so what it leaves out is empty or repeated.
        const std::vector<std::size_t> leftOut = (model.*list.insert)(std::move(texts));
        std::vector<std::size_t>::const_iterator nextLeftOut = leftOut.begin();
        for (size_t i = 0; i < notes.size(); ++i) {
            if (notes[i].folded)
                warnings.add(indexed(list.name, i), Warnings::kFolded);
            if (nextLeftOut != leftOut.end() && *nextLeftOut == i) {
                warnings.add(indexed(list.name, i), notes[i].leftOutReason);
                ++nextLeftOut;
            }
        }
    }

    if (object.contains("folderRules")) {
        json& rules = object["folderRules"];
        expect(rules.is_array(), rules, "folderRules", "a list of objects");
        std::set<std::string> keys;
        for (size_t i = 0; i < rules.size(); ++i)
            readFolderRule(rules[i], indexed("folderRules", i), codepage, model, warnings, keys);
    }
}
