/* A host of OrvaAdBlock.dll's C interface: it prints the library's version,
 * hands over its rules with one save, lists the client black list and
 * watches the desktop until its own work is done.
 *
 * Build it beside the kit's folders, for example:
 *   cl /I..\include host.c ..\lib\OrvaAdBlock.lib                    (MSVC, x86)
 *   i686-w64-mingw32-gcc -I../include host.c ../lib/OrvaAdBlock.lib   (mingw-w64)
 * and run it with OrvaAdBlock.dll and a data folder beside it. */
#include "OrvaAdBlockC.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Runs on a thread of the library, never on the host's own; once for each
 * process the library ended or closed. */
static void WINAPI onBlock(void* context, unsigned long pid, const char* name, const char* path)
{
    printf("blocked %lu %s (%s)\n", pid, name, path);
}

int main(void)
{
    const char* rules[] = {"Special Offer"};
    char version[32];
    char* list;
    int size;
    /* The one function that needs no OrvaInit; it returns the size it
     * needs and writes the text only when the buffer holds it. */
    size = OrvaGetLibraryVersion(version, (int)sizeof version);
    if (size > 0 && size <= (int)sizeof version)
        printf("OrvaAdBlock %s\n", version);
    if (OrvaInit() != ORVA_OK)
        return 1;
    OrvaRegBlockEvent(&onBlock, NULL);
    /* Many rules: save 0 for each, then one save. */
    OrvaInsertClientAdData("C:\\Program Files\\Toolbar\\toolbar.exe", 0);
    OrvaInsertAdWhiteData("notepad.exe", 0);
    OrvaSetSuspectedRules(rules, 1, 0);
    if (OrvaSaveAdData() == ORVA_E_SAVE_FAILED)
        printf("the rules stay in memory only\n");
    OrvaSetBlockType(ORVA_BLOCK_BLACK_LIST); /* always saves */

    size = OrvaGetClientBlackList(NULL, 0); /* the size first */
    list = (char*)malloc(size);
    if (list && OrvaGetClientBlackList(list, size) == size) {
        const char* entry;
        for (entry = list; *entry; entry += strlen(entry) + 1)
            printf("black-listed: %s\n", entry);
    }
    free(list);

    OrvaStart();
    /* ... the host's own work ... */
    return OrvaStop(10000) == ORVA_OK ? 0 : 1;
}
