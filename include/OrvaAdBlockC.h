/* C interface of OrvaAdBlock.dll, for hosts built with any compiler or
 * language (C, MSVC C++, Delphi, .NET). Every function uses the Win32 calling
 * convention and is exported under its plain name (OrvaInit, OrvaStart, ...).
 *
 * Each function does what the OrvaAdBlock class's operation of the same name
 * does and returns ORVA_OK or one of the errors below; getters with a buffer
 * return the size they need instead. Before OrvaInit every other function
 * returns ORVA_E_NOT_INITIALISED and changes nothing. Texts are narrow, in
 * the system's ANSI code page; an empty text is a valid text.
 *
 * Getters with a buffer return the number of bytes the whole result needs,
 * terminators included, and write it only when size is at least that: a
 * text is its bytes and one NUL; a list is each entry followed by a NUL, then
 * one more NUL (an empty list needs 1). buffer may be NULL when size is 0,
 * to ask for the size.
 *
 * A function that saves the rules returns ORVA_E_SAVE_FAILED when that save
 * wrote nothing; its change stays made in memory. Every save rewrites the
 * whole rule file, so a host that hands over many rules passes save 0 to
 * each call and then calls OrvaSaveAdData once.
 *
 * Callbacks run on the library's threads, possibly on several at once; the
 * texts they get are valid during the call only, and context comes back
 * unchanged. A callback may call this interface (register, insert,
 * OrvaBlockAd, ...). OrvaStop called from a callback asks the threads to end
 * and returns ORVA_E_FAILED at once, since the calling thread cannot have
 * ended by then.
 *
 * OrvaStop ends the monitoring loop, its workers and the process watcher and
 * waits for them up to timeoutMs. After ORVA_OK the host may unload the
 * library with FreeLibrary, or call OrvaStart again. While the library's
 * threads run they keep the library loaded, so a FreeLibrary without a stop
 * does not unload it under them. */
#ifndef ORVA_ADBLOCK_C_H
#define ORVA_ADBLOCK_C_H

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ORVA_OK                   0
#define ORVA_E_NOT_INITIALISED  (-1)   /* OrvaInit has not been called */
#define ORVA_E_INVALID_ARGUMENT (-2)   /* a NULL text or buffer where one is needed, a negative count or size */
#define ORVA_E_FAILED           (-3)   /* e.g. OrvaStop's threads did not end in time */
#define ORVA_E_SAVE_FAILED      (-4)   /* the rule file could not be written; the change in memory stays made */

/* Blocking modes (OrvaSetBlockType, OrvaGetBlockType): -1 off, 1 white-list
 * mode, every other value black-list mode. */
#define ORVA_BLOCK_OFF        (-1)
#define ORVA_BLOCK_BLACK_LIST   0
#define ORVA_BLOCK_WHITE_LIST   1

/* (process id, image file name, full image path), once per block attempt. */
typedef void (WINAPI *OrvaBlockCallback)(void* context, unsigned long processId, const char* fileName,
                                         const char* imagePath);
/* (window, rule code, text): code 0 title rule (text: the rule), 1 embedded
 * browser (text: the window class), 2 corner pop-up (text: the corner's
 * label). */
typedef void (WINAPI *OrvaSuspectCallback)(void* context, HWND window, int code, const char* text);

int WINAPI OrvaInit(void);
int WINAPI OrvaStart(void);
int WINAPI OrvaStop(unsigned long timeoutMs);
int WINAPI OrvaBlockAd(void);
int WINAPI OrvaRegBlockEvent(OrvaBlockCallback callback, void* context);     /* NULL unregisters */
int WINAPI OrvaRegSuspectEvent(OrvaSuspectCallback callback, void* context); /* NULL unregisters */
int WINAPI OrvaInsertAdData(int type, const char* folderName, const char* processName, int save);
int WINAPI OrvaRemoveAdData(int type, const char* folderName, const char* processName, int save);
int WINAPI OrvaClearAdData(int save);
int WINAPI OrvaInsertAdWhiteData(const char* processName, int save);
int WINAPI OrvaRemoveAdWhiteData(const char* processName, int save);
int WINAPI OrvaClearAdWhiteData(int save);
int WINAPI OrvaInsertClientAdData(const char* imagePath, int save);
int WINAPI OrvaRemoveClientAdData(const char* imagePath, int save);
int WINAPI OrvaClearClientAdData(int save);
int WINAPI OrvaInsertClientAdWhiteData(const char* imagePath, int save);
int WINAPI OrvaRemoveClientAdWhiteData(const char* imagePath, int save);
int WINAPI OrvaClearClientAdWhiteData(int save);
/* rules may be NULL when count is 0; no entry may be NULL. */
int WINAPI OrvaSetSuspectedRules(const char* const* rules, int count, int save);
int WINAPI OrvaSaveAdData(void);
int WINAPI OrvaGetAdBlockVersion(char* buffer, int size);
int WINAPI OrvaSetAdBlockVersion(const char* version);
int WINAPI OrvaGetAdSuspectVersion(char* buffer, int size);
int WINAPI OrvaSetAdSuspectVersion(const char* version);
int WINAPI OrvaGetBlockType(int* type);
int WINAPI OrvaSetBlockType(int type);
int WINAPI OrvaGetClientBlackList(char* buffer, int size);
int WINAPI OrvaGetClientWhiteList(char* buffer, int size);

#ifdef __cplusplus
}
#endif

#endif
