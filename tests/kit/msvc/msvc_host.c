/* A host of the MSVC ABI (compiled by clang for i686-pc-windows-msvc, linked
 * by lld-link with its defaults, /SAFESEH included) against the kit's
 * OrvaAdBlock.lib. It has no C runtime: its entry point calls the library
 * and returns the exit code. 0: each call reached the export it names. */
#include "OrvaAdBlockC.h"

int mainCRTStartup(void)
{
    const char* rules[] = {"Special Offer"};
    char list[64];
    int type = 12345;
    if (OrvaInit() != ORVA_OK)
        return 1;
    if (OrvaGetBlockType(&type) != ORVA_OK || type != ORVA_BLOCK_OFF)
        return 2;
    if (OrvaSetSuspectedRules(rules, 1, 0) != ORVA_OK)
        return 3;
    /* "Special Offer", its NUL and the list's: 15 bytes. */
    if (OrvaGetSuspectedRules(list, (int)sizeof list) != 15 || list[0] != 'S' || list[14] != '\0')
        return 4;
    if (OrvaStop(1000) != ORVA_OK)
        return 5;
    return 0;
}
