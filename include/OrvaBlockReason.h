/* Why the library blocks a program, or in audit mode would block it: the
 * codes of the reason event and the audit event of both interfaces
 * (OrvaAdBlock.h, OrvaAdBlockC.h). Each report also carries the rule's
 * texts: folder, the key of the folder rule that decided ("" when none did),
 * and entry, the list entry that decided ("" when none did). The header
 * compiles as C89 and C++. */
#ifndef ORVA_BLOCK_REASON_H
#define ORVA_BLOCK_REASON_H

enum OrvaBlockReason {
    /* White-list mode (block type 1) and the program is not exempt: no
     * single rule decided; folder and entry are "". */
    ORVA_REASON_WHITE_LIST_MODE = 1,
    /* A folder of the path has a folder rule of type 1, which covers every
     * program in it: folder is that rule's key, entry "". */
    ORVA_REASON_FOLDER_RULE_TYPE_1 = 2,
    /* A folder of the path has a folder rule that lists the program's file
     * name: folder is the rule's key, entry the listed name. */
    ORVA_REASON_FOLDER_RULE_NAME = 3,
    /* The full path is on the client black list: entry is that entry,
     * folder "". */
    ORVA_REASON_CLIENT_BLACK_LIST = 4,
    /* A window of the program holds an embedded web browser and a folder of
     * its path has a folder rule of any type: folder is that rule's key,
     * entry "". */
    ORVA_REASON_BROWSER_IN_AD_FOLDER = 5
};

#endif
