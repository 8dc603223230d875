/* C interface of OrvaAdBlock.dll, for hosts built with any compiler or
 * language (C, MSVC C++, Delphi, .NET). Every function uses the Win32 calling
 * convention and is exported under its plain name (OrvaInit, OrvaStart, ...).
 *
 * Each function does what the OrvaAdBlock class's operation of the same name
 * does and returns ORVA_OK or one of the errors below; getters with a buffer
 * return the size they need instead. Before OrvaInit every other function
 * (but OrvaGetLibraryVersion) returns ORVA_E_NOT_INITIALISED and changes
 * nothing. Texts are narrow and
 * NUL-terminated; an empty text is a valid text. The texts a host hands over
 * and gets back (rules, paths, names, titles, version texts) are bytes of
 * the system's ANSI code page, as the A functions of Windows give them. The
 * library's own texts are code page 936 (GBK) bytes on every PC, whatever
 * its ANSI code page: the corner labels of the suspect event and every line
 * of the log file.
 *
 * Getters with a buffer return the number of bytes the whole result needs,
 * terminators included, and write it only when size is at least that: a
 * text is its bytes and one NUL; a list is each entry followed by a NUL, then
 * one more NUL (an empty list needs 1). buffer may be NULL when size is 0,
 * to ask for the size. A list's entries fill its first size - 1 bytes, each
 * ending in its NUL: walk it by the size, since a suspected rule may be empty
 * (the other lists never hold an empty entry).
 *
 * Saving: a function with a save argument writes the whole rule file
 * (data\OrvaAdData.db beside the host's executable) before it returns when
 * save is not 0, whether or not the call changed anything; with 0 the change
 * stays in memory until the next save. OrvaSaveAdData, OrvaSetBlockType,
 * OrvaSetAdBlockVersion and OrvaSetAdSuspectVersion always save; no other
 * function writes the file. A save that cannot write the file leaves the
 * rules in memory as they are and logs the reason.
 *
 * Folding: the texts of the folder rules, the white list and both client
 * lists are lower-cased (ASCII letters only) before they are stored, since
 * the library compares them with lower-cased names and paths; suspected
 * rules and version texts are stored as given.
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

#include "OrvaBlockReason.h"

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

/* (process id, image file name, full image path), once per process that was
 * ended or that closed when asked to: a program that both the process
 * watcher and the window census judge is reported once, and one that could
 * not be ended, or that had ended by itself before, is not reported. */
typedef void (WINAPI *OrvaBlockCallback)(void* context, unsigned long processId, const char* fileName,
                                         const char* imagePath);
/* (window, rule code, text): code 0 title rule (text: the rule), 1 embedded
 * browser (text: the window class), 2 corner pop-up (text: the corner's
 * label, in code page 936 on every PC). */
typedef void (WINAPI *OrvaSuspectCallback)(void* context, HWND window, int code, const char* text);

/* Sets up the log (log\<host name>.OrvaAdBlock.log beside the host's
 * executable) and loads the rules from the rule file. Call it once, first. */
int WINAPI OrvaInit(void);
/* Starts monitoring on the library's own threads and returns at once;
 * ORVA_OK also when it runs already. */
int WINAPI OrvaStart(void);
/* Ends monitoring and waits up to timeoutMs for the threads (see above). */
int WINAPI OrvaStop(unsigned long timeoutMs);
/* Makes the next pass treat every qualifying window as new, so that rules
 * changed since are applied to windows already shown. */
int WINAPI OrvaBlockAd(void);
/* Replace the registered callback and its context. */
int WINAPI OrvaRegBlockEvent(OrvaBlockCallback callback, void* context);     /* NULL unregisters */
int WINAPI OrvaRegSuspectEvent(OrvaSuspectCallback callback, void* context); /* NULL unregisters */
/* Folder rules. folderName is one folder name (no backslash), compared
 * with each folder of a program's image path; processName an image file
 * name such as x.exe, or "". type 1: every program whose path runs through
 * the folder is an advertisement program (a rule once of type 1 stays so);
 * any other type: only processName in that folder. Insert adds processName
 * to the folder's rule, making the rule if needed (a rule needs a folder
 * name). Remove ignores type: it takes processName from the folder's rule
 * and drops a rule left without names; with processName "" it drops the
 * folder's rule, with folderName "" it takes processName from every rule.
 * Saves if save is not 0. */
int WINAPI OrvaInsertAdData(int type, const char* folderName, const char* processName, int save);
int WINAPI OrvaRemoveAdData(int type, const char* folderName, const char* processName, int save);
/* Removes every folder rule; saves if save is not 0. */
int WINAPI OrvaClearAdData(int save);
/* The process white list: image file names such as notepad.exe, exempt
 * from blocking and from the pop-up tests. Insert ignores "" and names
 * listed already; remove takes the name away. Saves if save is not 0. */
int WINAPI OrvaInsertAdWhiteData(const char* processName, int save);
int WINAPI OrvaRemoveAdWhiteData(const char* processName, int save);
int WINAPI OrvaClearAdWhiteData(int save);
/* The client black list: full image paths (C:\Games\game.exe) of
 * programs that are blocked wherever the blocking mode is not off. Saves if
 * save is not 0. */
int WINAPI OrvaInsertClientAdData(const char* imagePath, int save);
int WINAPI OrvaRemoveClientAdData(const char* imagePath, int save);
int WINAPI OrvaClearClientAdData(int save);
/* The client white list: full image paths of programs that are exempt,
 * together with every program of the same software's folder. Saves if save
 * is not 0. */
int WINAPI OrvaInsertClientAdWhiteData(const char* imagePath, int save);
int WINAPI OrvaRemoveClientAdWhiteData(const char* imagePath, int save);
int WINAPI OrvaClearClientAdWhiteData(int save);
/* Replaces the suspected-window rules: texts that mark a window whose title
 * contains one of them (letter case as given; an empty rule matches every
 * title). Saves if save is not 0. */
/* rules may be NULL when count is 0; no entry may be NULL. */
int WINAPI OrvaSetSuspectedRules(const char* const* rules, int count, int save);
/* Saves: writes the whole rule file now. */
int WINAPI OrvaSaveAdData(void);
/* The host's own version texts of its folder rules and of its suspected
 * rules, kept in the rule file for it and never read by the library. The
 * setters store the text as given and always save. */
int WINAPI OrvaGetAdBlockVersion(char* buffer, int size);
int WINAPI OrvaSetAdBlockVersion(const char* version);
int WINAPI OrvaGetAdSuspectVersion(char* buffer, int size);
int WINAPI OrvaSetAdSuspectVersion(const char* version);
/* The blocking mode (ORVA_BLOCK_*); the setter always saves. -1 until a
 * mode is set or loaded from the rule file. */
int WINAPI OrvaGetBlockType(int* type);
int WINAPI OrvaSetBlockType(int type);
/* Getters of the rules, in the list form above; none of them saves. */
int WINAPI OrvaGetClientBlackList(char* buffer, int size);
int WINAPI OrvaGetClientWhiteList(char* buffer, int size);
/* The suspected rules, as given (an empty one included). */
int WINAPI OrvaGetSuspectedRules(char* buffer, int size);
/* The process white list. */
int WINAPI OrvaGetAdWhiteList(char* buffer, int size);
/* The folder rules, one entry each in the order of their folder names: the
 * type in decimal, the folder name and each of its process names, separated
 * by tabs ("1\tgames" or "0\tads\tpopup.exe\tbanner.exe"). */
int WINAPI OrvaGetAdData(char* buffer, int size);

/* --- How OrvaInit found the rule file -------------------------------------
 * The library runs on whatever it could read: a damaged file's rules before
 * the damage (a file cut before its blocking mode leaves blocking off), none
 * from a refused file. A host that finds its rules not read whole hands them
 * over again and calls OrvaSaveAdData. */
#define ORVA_RULES_COMPLETE 0 /* every rule read */
#define ORVA_RULES_PARTIAL  1 /* damaged: the rules before the damage are in use;
                                 detail: the model member where reading stopped,
                                 such as "m_adClientList" */
#define ORVA_RULES_REFUSED  2 /* unreadable from the start, or too large: no rules
                                 from it; detail: "header", "library version",
                                 "preamble" or "memory" */
#define ORVA_RULES_MISSING  3 /* no rule file (a first start), or none could be opened */
/* *status gets one of ORVA_RULES_*; *fromTemporary 1 when the rule file was
 * not whole but the temporary file of an unfinished save beside it was, so
 * that the rules in use are that file's, all of them (0 otherwise). detail
 * is a text getter as above ("" when complete or missing): the result is the
 * size it needs. status and fromTemporary must not be NULL. */
int WINAPI OrvaGetRuleLoad(int* status, int* fromTemporary, char* detail, int size);
/* --- end of the rule file's load ----------------------------------------- */

/* --- The library's own version --- */
/* The version of this OrvaAdBlock.dll, as its version resource's
 * FileVersion reads it ("1.0.0.0": major, minor, patch, build), in the
 * getters' size protocol. Unlike every other function it needs no OrvaInit:
 * a host may check it before it starts the library. */
int WINAPI OrvaGetLibraryVersion(char* buffer, int size);
/* --- end of the library's own version --- */

/* Audit mode and the reason for each block. */
/* (process id, image file name, full image path, an OrvaBlockReason code,
 * the deciding folder rule's key, the deciding list entry): folder and entry
 * are "" when no such rule decided (see OrvaBlockReason.h). */
typedef void (WINAPI *OrvaReasonCallback)(void* context, unsigned long processId, const char* fileName,
                                          const char* imagePath, int reason, const char* folder,
                                          const char* entry);
/* The reason for each block that the block event reports, raised right
 * after it for the same process. NULL unregisters. */
int WINAPI OrvaRegBlockReasonEvent(OrvaReasonCallback callback, void* context);
/* Each block that audit mode held back. NULL unregisters. */
int WINAPI OrvaRegAuditEvent(OrvaReasonCallback callback, void* context);
/* Audit mode (on not 0): every program is judged as in enforcement, but none
 * is closed or ended; each one that would be is logged and reported through
 * the audit event instead, and no block event is raised for it (suspect
 * events are raised as always). Held in memory only, never saved, off after
 * OrvaInit; a change holds from the next decision. A program judged in
 * audit mode that still runs when the mode is switched off is judged
 * again. */
int WINAPI OrvaSetAuditMode(int on);
/* Writes 1 (on) or 0 (off) to *on. */
int WINAPI OrvaGetAuditMode(int* on);
/* End of audit mode and the reason for each block. */

#ifdef __cplusplus
}
#endif

#endif
