#include "store/OrvaAdDataUtil.h"

#include "store/RuleFile.h"
#include "util/DurableFile.h"

#include <cstdio>

OrvaAdDataUtil::OrvaAdDataUtil()
    : m_model(std::make_shared<OrvaAdDataModel>())
{
}

void OrvaAdDataUtil::setDataFile(const std::string& path)
{
    std::lock_guard<std::mutex> lock(m_fileMutex);
    m_dataFile = path;
}

std::string OrvaAdDataUtil::dataFile() const
{
    std::lock_guard<std::mutex> lock(m_fileMutex);
    return m_dataFile;
}

std::shared_ptr<OrvaAdDataModel> OrvaAdDataUtil::getModel() const
{
    return std::atomic_load(&m_model);
}

RuleFileReport OrvaAdDataUtil::load()
{
    try {
        RuleFileReading reading = readRuleFile(dataFile());
        if (reading.m_model)
            std::atomic_store(&m_model, std::shared_ptr<OrvaAdDataModel>(std::move(reading.m_model)));
        return reading.m_report;
    } catch (const std::exception&) {
        // Out of memory while reading: the store goes on with what it holds.
        RuleFileReport report;
        report.m_status = RuleFileStatus::Missing;
        return report;
    }
}

void OrvaAdDataUtil::save()
{
    std::lock_guard<std::mutex> lock(m_fileMutex);
    if (m_dataFile.empty())
        return;
    try {
        const std::string bytes = encodeRuleFile(*getModel()->snapshot());
        const std::string temporary = m_dataFile + ".tmp";
        if (!writeFileDurably(temporary, bytes))
            return;
        if (!replaceFile(temporary, m_dataFile))
            std::remove(temporary.c_str());
    } catch (const std::exception&) {
        // A failed save leaves the file and the model as they were.
    }
}

OrvaAdDataUtil& ruleStore()
{
    return boost::serialization::singleton<OrvaAdDataUtil>::get_mutable_instance();
}
