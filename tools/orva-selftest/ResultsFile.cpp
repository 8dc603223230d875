/*
 * Turns check results into JSON and back, and carries the host's results to the self-test through
 * a file. writeHostResults builds one object out of checkToJson's entries; readHostResults tests
 * the shape of that object and hands each entry to checkFromJson, so a file that is not JSON gives
 * false and a reason, not an exception. Details change between the ANSI code page and UTF-8 on the
 * way, with plain ASCII as the fallback.
 */
#include "ResultsFile.h"

#include "Codepage.h"

#include <windows.h>

#include <fstream>
#include <sstream>

namespace {

// Works byte by byte, so a two-byte character may leave its second byte behind: \xdf\x5c becomes
// '?' and a backslash. The cast matters because char may be signed, and a byte such as 0xdf would
// then compare as negative.
std::string asciiOnly(const std::string& text)
{
    std::string out = text;
    for (char& c : out) {
        if (static_cast<unsigned char>(c) >= 0x80)
            c = '?';
    }
    return out;
}

std::string converted(const std::string& text, unsigned from, unsigned to)
{
    std::string out;
    // When the conversion fails, the whole text falls back to ASCII, which reads the same in both
    // encodings and which dump accepts; dump throws on invalid UTF-8.
    return convertCodepage(text, from, to, out) ? out : asciiOnly(text);
}

} // namespace

std::string ansiToUtf8(const std::string& text)
{
    return converted(text, GetACP(), kUtf8Codepage);
}

std::string utf8ToAnsi(const std::string& text)
{
    return converted(text, kUtf8Codepage, GetACP());
}

nlohmann::json checkToJson(const CheckResult& check)
{
    nlohmann::json json = nlohmann::json::object();
    json["name"] = check.name;
    json["result"] = outcomeText(check.outcome);
    // A negative time means nothing was measured and is written as null; checkFromJson turns null
    // back into -1.
    json["timeMs"] = check.timeMs >= 0 ? nlohmann::json(check.timeMs) : nlohmann::json();
    json["detail"] = ansiToUtf8(check.detail);
    return json;
}

bool checkFromJson(const nlohmann::json& json, CheckResult& check)
{
    // Presence and type are tested before any value is taken: operator[] on a const object needs
    // an existing key, and get throws on a wrong type.
    if (!json.is_object() || !json.contains("name") || !json["name"].is_string() || !json.contains("result") ||
        !json["result"].is_string() || !json.contains("detail") || !json["detail"].is_string() ||
        !json.contains("timeMs"))
        return false;
    if (!outcomeFromText(json["result"].get<std::string>(), check.outcome))
        return false;
    check.name = json["name"].get<std::string>();
    check.detail = utf8ToAnsi(json["detail"].get<std::string>());
    check.timeMs = json["timeMs"].is_number_integer() ? json["timeMs"].get<long>() : -1;
    return true;
}

bool writeHostResults(const std::string& path, const HostResults& results)
{
    nlohmann::json json = nlohmann::json::object();
    json["checks"] = nlohmann::json::array();
    for (const CheckResult& check : results.checks)
        json["checks"].push_back(checkToJson(check));
    json["seDebugPrivilege"] = results.debugPrivilege;
    std::ofstream out(path.c_str(), std::ios::binary);
    out << json.dump(2) << "\n";
    // The flush brings out write errors still hidden by the buffer; a file that could not be
    // opened gives false here too.
    return static_cast<bool>(out.flush());
}

bool readHostResults(const std::string& path, HostResults& results, std::string& error)
{
    std::ifstream in(path.c_str(), std::ios::binary);
    if (!in) {
        error = "the host of the checks wrote no results";
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    const nlohmann::json json = nlohmann::json::parse(text.str(), nullptr, false);
    if (json.is_discarded() || !json.is_object() || !json.contains("checks") || !json["checks"].is_array()) {
        error = "the host of the checks wrote results that do not read";
        return false;
    }
    for (const nlohmann::json& entry : json["checks"]) {
        CheckResult check;
        if (!checkFromJson(entry, check)) {
            error = "a check in the host's results does not read";
            return false;
        }
        // Entries are added as they are read, so after a false return results may already hold the
        // checks before the bad one.
        results.checks.push_back(check);
    }
    if (json.contains("seDebugPrivilege") && json["seDebugPrivilege"].is_string())
        results.debugPrivilege = json["seDebugPrivilege"].get<std::string>();
    return true;
}
