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
    // whose header or preamble cannot be read, keeps the current model;
    // damage further on leaves the members read before it. The report says
    // which of these it was.
    RuleFileReport load();

    // Writes a consistent copy of the model. The previous file stays whole
    // until the new one is completely on disk, unless another program holds
    // it open so that it cannot be replaced: then it is overwritten in place.
    // A failure leaves the model as it was; the report says why.
    RuleSaveReport save();

    // The current model. Callers keep it alive for as long as they use it,
    // so a later load never pulls a model out from under a reader.
    std::shared_ptr<OrvaAdDataModel> getModel() const;

private:
    mutable std::mutex m_fileMutex; // serialises saves and guards m_dataFile
    std::string m_dataFile;
    std::shared_ptr<OrvaAdDataModel> m_model;
};

// The store singleton, as every user reaches it.
OrvaAdDataUtil& ruleStore();

#endif
