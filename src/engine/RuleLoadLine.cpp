/*
 * Fills the path, the load's status and a detail into a fixed text, and adds the temporary file's
 * path when the rules came from there.
 */
#include "engine/RuleLoadLine.h"

#include "store/OrvaAdDataUtil.h"

#include <boost/format.hpp>

namespace {

// "规则文件未能完整读取：%s，状态：%s（%s）"
const char kNotWholeLine[] =
    "\xb9\xe6\xd4\xf2\xce\xc4\xbc\xfe\xce\xb4\xc4\xdc\xcd\xea\xd5\xfb\xb6\xc1\xc8\xa1\xa3\xba%s\xa3\xac\xd7\xb4\xcc\xac"
    "\xa3\xba%s\xa3\xa8%s\xa3\xa9";
// "，已改用未完成的保存留下的临时文件：%s"
const char kFromTemporaryText[] =
    "\xa3\xac\xd2\xd1\xb8\xc4\xd3\xc3\xce\xb4\xcd\xea\xb3\xc9\xb5\xc4\xb1\xa3\xb4\xe6\xc1\xf4\xcf\xc2\xb5\xc4\xc1\xd9"
    "\xca\xb1\xce\xc4\xbc\xfe\xa3\xba%s";

} // namespace

std::string ruleLoadLine(const std::string& path, const RuleFileReport& report)
{
    // A load from the temporary file gets a line even when its status is Complete.
    if (!report.m_fromTemporary &&
        (report.m_status == RuleFileStatus::Complete || report.m_status == RuleFileStatus::Missing))
        return std::string();
    // A status other than Partial or Refused has no detail of its own, so its name fills both
    // places.
    const std::string where = report.m_status == RuleFileStatus::Partial ? report.m_member
                              : report.m_status == RuleFileStatus::Refused
                                  ? std::string(ruleFileRefusalName(report.m_refusal))
                                  : std::string(ruleFileStatusName(report.m_status));
    // By default boost::format throws unless the arguments match the three %s in number.
    std::string line = (boost::format(kNotWholeLine) % path % ruleFileStatusName(report.m_status) % where).str();
    if (report.m_fromTemporary)
        line += (boost::format(kFromTemporaryText) % temporaryFileOf(path)).str();
    return line;
}
