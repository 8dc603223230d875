// The rule file's bytes: a Boost text archive of one OrvaAdDataModel saved
// through a pointer, with CR LF line ends.
#ifndef ORVA_STORE_RULEFILE_H
#define ORVA_STORE_RULEFILE_H

#include <cstddef>
#include <memory>
#include <string>

class OrvaAdDataModel;

// The whole file for model, written straight into one buffer with the
// bytes the serialization library's text archive gives; each list is read
// under its own lock, so other threads may go on changing the model.
// Throws std::bad_alloc.
std::string encodeRuleFile(const OrvaAdDataModel& model);

// The same into out, whose memory is used again: a caller that saves again
// and again keeps one buffer, which then neither grows nor is fetched anew
// from the system for each file.
void encodeRuleFileInto(const OrvaAdDataModel& model, std::string& out);

// The same bytes through the serialization library's text archive itself,
// for a model that no other thread changes meanwhile: the reference that the
// writer above is held to.
std::string encodeRuleFileByArchive(const OrvaAdDataModel& model);

// How far the reading of a rule file got.
enum class RuleFileStatus {
    Complete,        // every member read
    Partial,         // damage after the preamble: the members before it are kept
    Refused,         // unreadable header or preamble: no model at all
    Missing          // no file, or one that cannot be opened or read
};

// Why a file was refused.
enum class RuleFileRefusal {
    None,
    Header,          // not the archive's header text (an empty file too)
    LibraryVersion,  // not a number, or newer than this reader
    Preamble,        // the model's class id, tracking, class version or object id
    Memory           // the file or its model does not fit in memory
};

// What a load found, for callers that tell the user about the file.
struct RuleFileReport {
    RuleFileStatus m_status = RuleFileStatus::Missing;
    RuleFileRefusal m_refusal = RuleFileRefusal::None;
    // When partial: the model member in which reading stopped, by its name in
    // the model ("m_adDataList" ... "m_blockType").
    std::string m_member;
    // Set by the store's load when this file was not complete but the
    // temporary file of an unfinished save beside it was, and the rules were
    // taken from there.
    bool m_fromTemporary = false;
};

// Stable lower-case words for the status and the refusal: "complete",
// "partial", "refused", "missing"; "none", "header", "library version",
// "preamble", "memory".
const char* ruleFileStatusName(RuleFileStatus status);
const char* ruleFileRefusalName(RuleFileRefusal refusal);

struct RuleFileReading {
    RuleFileReport m_report;
    std::unique_ptr<OrvaAdDataModel> m_model; // null unless complete or partial
};

// The reading of a file that, or whose model, does not fit in memory:
// refused, with no model.
RuleFileReading ruleFileRefusedForMemory();

// Reads a model from the file's bytes. A damaged preamble (class id,
// tracking, class version and object id other than 0, 1, 0, 0) is refused
// before the serialization library sees it, since the library accepts some
// such values and would then yield no usable model.
RuleFileReading decodeRuleFile(const std::string& bytes);

// Reads the rule file at path; Missing when it cannot be opened or read,
// refused for memory when it does not fit.
RuleFileReading readRuleFile(const std::string& path);

#endif
