// The verdict of the suspect-popup test for one window.
#ifndef ORVA_DETECTION_POPUPRESULT_H
#define ORVA_DETECTION_POPUPRESULT_H

#include <string>

// Rule codes, as the host's suspect event receives them.
enum SuspectCode {
    SUSPECT_TITLE_RULE = 0,
    SUSPECT_BROWSER = 1,
    SUSPECT_CORNER = 2
};

struct SuspectResult {
    bool m_matched = false;
    int m_code = 0;      // meaningful only when m_matched
    std::string m_text;  // rule, class name or corner label
};

#endif
