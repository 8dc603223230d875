// The process-wide rule store: the current model and the rule file's path.
#ifndef ORVA_STORE_ORVAADDATAUTIL_H
#define ORVA_STORE_ORVAADDATAUTIL_H

#include "store/OrvaAdDataModel.h"
#include "store/RuleFile.h"
#include "util/DurableFile.h"

#include <boost/serialization/singleton.hpp>

#include <memory>
#include <mutex>
#include <string>

enum class RuleSaveStatus {
    Replaced,        // written beside the file, then moved over it
    WrittenInPlace,  // the file could not be replaced, so it was overwritten
    NoDataFile,      // no path set yet: nothing to write to
    Failed           // not written at all
};

struct RuleSaveReport {
    RuleSaveStatus m_status = RuleSaveStatus::Failed;
    // When failed: the system's error code of the last step tried (0 when the
    // model could not even be encoded, with the reason in m_detail).
    FileError m_error = 0;
    std::string m_detail;
};

class OrvaAdDataUtil
{
public:
    OrvaAdDataUtil();

    void setDataFile(const std::string& path);
    std::string dataFile() const;

    // Replaces the model by the one in the rule file. A missing file, or one
    // whose header or preamble cannot be read (or that does not fit in
    // memory), keeps the current model; damage further on leaves the members
    // read before it. When the file is not complete but the temporary file of
    // an unfinished save beside it is, the rules come from that one. The
    // report says which of these it was, for the rule file itself.
    RuleFileReport load();
    // The report of the last load (missing before any), for hosts that ask
    // what they run on.
    RuleFileReport lastLoad() const;

    // Writes a consistent copy of the model. At every moment a complete copy
    // of the old or the new rules is on disk where load finds it: the new
    // file is written beside the old one and moved over it, or, when another
    // program holds the file open so that it cannot be replaced, kept beside
    // it until the file has been overwritten in place. A rule file that the
    // last load found damaged is first copied to its damaged name, the
    // copies of earlier damage each moved one age on and the oldest dropped,
    // so that what could not be read stays for an administrator. A failure leaves
    // the model as it was; the report says why.
    RuleSaveReport save();

    // The current model. Callers keep it alive for as long as they use it,
    // so a later load never pulls a model out from under a reader.
    std::shared_ptr<OrvaAdDataModel> getModel() const;

private:
    RuleSaveReport writeFile(const std::string& bytes);
    // Overwrites the rule file in place while temporary beside it holds
    // whole rules (these, or those of an earlier save that stopped), and
    // lets temporary go once the rule file is whole.
    RuleSaveReport writeInPlace(const std::string& temporary, const std::string& bytes);

    mutable std::mutex m_fileMutex; // serialises saves and guards the members below
    std::string m_dataFile;
    // The rule file on disk is damaged and not yet copied aside.
    bool m_keepDamaged = false;
    // The rule file may be torn and the temporary file holds the rules:
    // until the rule file is whole again, the temporary file must not be
    // written over.
    bool m_temporaryHoldsRules = false;
    RuleFileReport m_lastLoad;
    // The last file encoded; its memory holds the next.
    std::string m_buffer;
    std::shared_ptr<OrvaAdDataModel> m_model;
};

// How many copies of damaged rule files are kept beside the rule file: a
// second damage must not take the only copy of the first, and a file that
// keeps being damaged must not fill the folder.
const int kDamagedCopies = 3;

// Beside the rule file: the temporary file of a save, and the copies of
// damaged rule files by age, 0 the newest ("OrvaAdData.db.damaged"), then
// "OrvaAdData.db.damaged.1" and "OrvaAdData.db.damaged.2", the oldest kept.
std::string temporaryFileOf(const std::string& ruleFile);
std::string damagedFileOf(const std::string& ruleFile, int age = 0);

// The store singleton, as every user reaches it.
OrvaAdDataUtil& ruleStore();

#endif
