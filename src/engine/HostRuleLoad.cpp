/*
 * Translates the store's load status into the host's, adding the member name only for a partial
 * load and the refusal's name only for a refused one.
 */
#include "engine/HostRuleLoad.h"

OrvaRuleLoad hostRuleLoad(const RuleFileReport& report)
{
    OrvaRuleLoad load;
    switch (report.m_status) {
    case RuleFileStatus::Complete: load.status = OrvaRulesComplete; break;
    case RuleFileStatus::Partial:
        load.status = OrvaRulesPartial;
        load.stoppedIn = report.m_member;
        break;
    case RuleFileStatus::Refused:
        load.status = OrvaRulesRefused;
        load.reason = ruleFileRefusalName(report.m_refusal);
        break;
    case RuleFileStatus::Missing: load.status = OrvaRulesMissing; break;
    }
    // Set outside the switch, since it is passed on whatever the status.
    load.fromTemporary = report.m_fromTemporary;
    return load;
}
