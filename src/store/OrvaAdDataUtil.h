// The process-wide rule store: the current model and the rule file's path.
#ifndef ORVA_STORE_ORVAADDATAUTIL_H
#define ORVA_STORE_ORVAADDATAUTIL_H

#include "store/OrvaAdDataModel.h"
#include "store/RuleFile.h"

#include <boost/serialization/singleton.hpp>

#include <memory>
#include <mutex>
#include <string>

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
    // until the new one is completely on disk; a failure changes nothing.
    void save();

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
