// The rule file's bytes: a Boost text archive of one OrvaAdDataModel saved
// through a pointer, with CR LF line ends.
#ifndef ORVA_STORE_RULEFILE_H
#define ORVA_STORE_RULEFILE_H

#include <memory>
#include <string>

class OrvaAdDataModel;

// The whole file for model (which no other thread may change meanwhile).
// Throws what the archive throws.
std::string encodeRuleFile(const OrvaAdDataModel& model);

// Why a file's bytes gave no model (or only part of one).
enum class RuleFileStatus {
    Complete,        // every member read
    Partial,         // damage after the preamble: the members before it are kept
    Refused          // unreadable header or preamble: no model at all
};

struct RuleFileReading {
    RuleFileStatus m_status = RuleFileStatus::Refused;
    std::unique_ptr<OrvaAdDataModel> m_model; // null when refused
};

// Reads a model from the file's bytes. A damaged preamble (class id,
// tracking, class version and object id other than 0, 1, 0, 0) is refused
// before the serialization library sees it, since the library accepts some
// such values and would then yield no usable model.
RuleFileReading decodeRuleFile(const std::string& bytes);

#endif
