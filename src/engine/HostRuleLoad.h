// The rule store's report of a load in the form the host is given.
#ifndef ORVA_ENGINE_HOSTRULELOAD_H
#define ORVA_ENGINE_HOSTRULELOAD_H

#include "OrvaAdBlock.h"
#include "store/RuleFile.h"

OrvaRuleLoad hostRuleLoad(const RuleFileReport& report);

#endif
