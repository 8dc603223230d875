// The results the host of the live checks hands back to the self-test that
// started it, as a JSON file in the self-test's folder; and the JSON form of
// one check, which the report uses too. Texts are in the ANSI code page in
// the program and UTF-8 in JSON.
#ifndef ORVA_SELFTEST_RESULTSFILE_H
#define ORVA_SELFTEST_RESULTSFILE_H

#include "CheckResult.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

struct HostResults {
    std::vector<CheckResult> checks;
    std::string debugPrivilege; // TokenFacts' state after the library ran
};

// {"name", "result", "timeMs" (null when nothing was measured), "detail"}
nlohmann::json checkToJson(const CheckResult& check);
// False when json is not such an object.
bool checkFromJson(const nlohmann::json& json, CheckResult& check);

bool writeHostResults(const std::string& path, const HostResults& results);
// False with the reason in error when the file is missing or not ours.
bool readHostResults(const std::string& path, HostResults& results, std::string& error);

// The ANSI code page's text as UTF-8 and back; a byte that does not convert
// becomes '?'.
std::string ansiToUtf8(const std::string& text);
std::string utf8ToAnsi(const std::string& text);

#endif
