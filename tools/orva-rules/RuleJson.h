// The rule model as one JSON object, both ways. Texts are converted between
// the rule file's code page and UTF-8 exactly, or not at all.
#ifndef ORVA_RULES_RULEJSON_H
#define ORVA_RULES_RULEJSON_H

#include "RuleFileStatus.h"

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>
#include <vector>

class OrvaAdDataModel;

// Input that cannot become a rule file, naming the field ("whiteList[2]",
// "folderRules[0].type") where there is one.
class RuleJsonError : public std::runtime_error {
public:
    RuleJsonError(const std::string& field, const std::string& message)
        : std::runtime_error(field.empty() ? message : field + ": " + message)
    {
    }
};

// The file as show --json prints it: the status (and where reading stopped,
// or why the file was refused), then, for complete and partial files, the
// whole model. Throws RuleJsonError for a text that has
// no exact UTF-8 form in the given code page.
nlohmann::ordered_json ruleFileToJson(const RuleFileShown& file, unsigned codepage);

// Fills model, which holds the initial values, from a JSON object through
// the store's own operations. Absent members keep their initial values; the status members that show
// prints are ignored. Throws RuleJsonError for an unknown member, a wrong
// type, or a text that has no exact form in the code page. warnings gets
// one line for every entry the store's operations leave out or change
// (empty or repeated entries, a folder name other than its key) and for
// every entry that can never match because the library folds what it
// compares it with. The object's texts are moved into the model, not copied.
void modelFromJson(nlohmann::json object, unsigned codepage, OrvaAdDataModel& model,
                   std::vector<std::string>& warnings);

#endif
