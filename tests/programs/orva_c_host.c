/* A host written in C for the tests of the C interface: it loads
 * OrvaAdBlock.dll with LoadLibrary, finds every function with GetProcAddress
 * by its plain name and runs the operations named on its command line, one
 * argument each, in order ("op|arg|arg..."). Each call prints "op=<result>";
 * a getter also prints what it wrote. The argument (null) stands for a NULL
 * pointer.
 *
 *   load                 LoadLibrary and GetProcAddress of every name;
 *                        prints "loaded" or "missing <name>", and
 *                        "decorated <name>" for a name found with @N
 *   free                 FreeLibrary; prints "unloaded=1" when the library
 *                        is gone from the process, "unloaded=0" when not
 *   init start blockAd saveAdData                 no arguments
 *   stop|ms                                       OrvaStop
 *   regBlockEvent regSuspectEvent                 this host's callbacks
 *   unregBlockEvent unregSuspectEvent             NULL callbacks
 *   insertAdData|type|folder|process|save   removeAdData|...
 *   insertAdWhiteData|name|save   removeAdWhiteData|...   clearAdWhiteData|save
 *   insertClientAdData|path|save  ... insertClientAdWhiteData|path|save ...
 *   clearAdData|save  clearClientAdData|save  clearClientAdWhiteData|save
 *   setSuspectedRules|save|count|rule...   ((null) as the first rule: NULL array)
 *   setAdBlockVersion|text  setAdSuspectVersion|text  setBlockType|n
 *   getAdBlockVersion|size  getAdSuspectVersion|size
 *   getClientBlackList|size getClientWhiteList|size
 *   getSuspectedRules|size getAdWhiteList|size getAdData|size
 *   getLibraryVersion|size
 *                        a buffer of size bytes, or NULL with "|size|(null)";
 *                        prints "op=<result> <bytes>" with the buffer's first
 *                        size bytes and one byte past it (a NUL as \0, an
 *                        untouched byte as #)
 *   getBlockType[|(null)]                         prints "getBlockType=<result> <type>"
 *   getRuleLoad|size[|(null)]   OrvaGetRuleLoad with a detail buffer of size
 *                        bytes (NULL pointers with (null)); prints
 *                        "getRuleLoad=<result> status=<s> fromTemporary=<t>
 *                        detail=<text>"
 *   regBlockReasonEvent regAuditEvent             this host's report callback
 *   setAuditMode|n  getAuditMode[|(null)]         prints "getAuditMode=<result> <on>"
 *   eventMode|plain|reenter|sleep|stop   what a callback does after printing:
 *                        nothing; call the interface back (register, insert,
 *                        OrvaBlockAd, a getter) and print "reentered <results>";
 *                        sleep 3 s and print "event-end"; OrvaStop(60000)
 *                        and print "stop-in-event=<result>"
 *   waitEvent|ms         waits until an event begins that no earlier
 *                        waitEvent took; prints "waited=1" or "waited=0"
 *   threads              prints "threads=<this process's thread count>"
 *   heap                 prints "heap=<bytes in use in this process's heaps>"
 *   loadLibrary|name     LoadLibraryA of another DLL (a runtime DLL that a
 *                        plugin or toolkit of a real host would bring in);
 *                        prints "loadLibrary=1" or "loadLibrary=0"
 *   takeAddressSpace     reserves the free address space but a few MiB, so
 *                        that small allocations go on and no large one fits
 *   strict               from here on a failed stop or a waitEvent that
 *                        saw nothing ends the host at once, with exit code 3
 *   sleep|ms  echo|text  stay (until standard input closes)
 * Events print "EVENT block <pid>|<name>|<path>" and
 * "EVENT suspect <window as decimal>|<code>|<text>", "EVENT reason
 * <pid>|<name>|<path>|<code>|<folder>|<entry>" and "EVENT audit ..."; a callback whose context
 * is not the one registered prints "EVENT bad-context". */
#include "OrvaAdBlockC.h"

#include <windows.h>
#include <tlhelp32.h>

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define MAX_PARTS 16
#define MAX_BUFFER 4096

typedef int(WINAPI *NoArgFn)(void);
typedef int(WINAPI *StopFn)(unsigned long);
typedef int(WINAPI *RegBlockFn)(OrvaBlockCallback, void*);
typedef int(WINAPI *RegSuspectFn)(OrvaSuspectCallback, void*);
typedef int(WINAPI *AdDataFn)(int, const char*, const char*, int);
typedef int(WINAPI *FlagFn)(int);
typedef int(WINAPI *TextFlagFn)(const char*, int);
typedef int(WINAPI *RulesFn)(const char* const*, int, int);
typedef int(WINAPI *GetTextFn)(char*, int);
typedef int(WINAPI *SetTextFn)(const char*);
typedef int(WINAPI *GetTypeFn)(int*);
typedef int(WINAPI *RegReasonFn)(OrvaReasonCallback, void*);

static struct {
    NoArgFn init, start, blockAd, saveAdData;
    StopFn stop;
    RegBlockFn regBlockEvent;
    RegSuspectFn regSuspectEvent;
    AdDataFn insertAdData, removeAdData;
    FlagFn clearAdData, clearAdWhiteData, clearClientAdData, clearClientAdWhiteData, setBlockType;
    TextFlagFn insertAdWhiteData, removeAdWhiteData, insertClientAdData, removeClientAdData,
        insertClientAdWhiteData, removeClientAdWhiteData;
    RulesFn setSuspectedRules;
    GetTextFn getAdBlockVersion, getAdSuspectVersion, getClientBlackList, getClientWhiteList;
    GetTextFn getSuspectedRules, getAdWhiteList, getAdData;
    GetTextFn getLibraryVersion;
    SetTextFn setAdBlockVersion, setAdSuspectVersion;
    GetTypeFn getBlockType;
    RegReasonFn regBlockReasonEvent, regAuditEvent;
    FlagFn setAuditMode;
    GetTypeFn getAuditMode;
} api;

struct Export {
    const char* name;
    FARPROC* slot;
};

static const struct Export exportsTable[] = {
    {"OrvaInit", (FARPROC*)&api.init},
    {"OrvaStart", (FARPROC*)&api.start},
    {"OrvaStop", (FARPROC*)&api.stop},
    {"OrvaBlockAd", (FARPROC*)&api.blockAd},
    {"OrvaRegBlockEvent", (FARPROC*)&api.regBlockEvent},
    {"OrvaRegSuspectEvent", (FARPROC*)&api.regSuspectEvent},
    {"OrvaInsertAdData", (FARPROC*)&api.insertAdData},
    {"OrvaRemoveAdData", (FARPROC*)&api.removeAdData},
    {"OrvaClearAdData", (FARPROC*)&api.clearAdData},
    {"OrvaInsertAdWhiteData", (FARPROC*)&api.insertAdWhiteData},
    {"OrvaRemoveAdWhiteData", (FARPROC*)&api.removeAdWhiteData},
    {"OrvaClearAdWhiteData", (FARPROC*)&api.clearAdWhiteData},
    {"OrvaInsertClientAdData", (FARPROC*)&api.insertClientAdData},
    {"OrvaRemoveClientAdData", (FARPROC*)&api.removeClientAdData},
    {"OrvaClearClientAdData", (FARPROC*)&api.clearClientAdData},
    {"OrvaInsertClientAdWhiteData", (FARPROC*)&api.insertClientAdWhiteData},
    {"OrvaRemoveClientAdWhiteData", (FARPROC*)&api.removeClientAdWhiteData},
    {"OrvaClearClientAdWhiteData", (FARPROC*)&api.clearClientAdWhiteData},
    {"OrvaSetSuspectedRules", (FARPROC*)&api.setSuspectedRules},
    {"OrvaSaveAdData", (FARPROC*)&api.saveAdData},
    {"OrvaGetAdBlockVersion", (FARPROC*)&api.getAdBlockVersion},
    {"OrvaSetAdBlockVersion", (FARPROC*)&api.setAdBlockVersion},
    {"OrvaGetAdSuspectVersion", (FARPROC*)&api.getAdSuspectVersion},
    {"OrvaSetAdSuspectVersion", (FARPROC*)&api.setAdSuspectVersion},
    {"OrvaGetBlockType", (FARPROC*)&api.getBlockType},
    {"OrvaSetBlockType", (FARPROC*)&api.setBlockType},
    {"OrvaGetClientBlackList", (FARPROC*)&api.getClientBlackList},
    {"OrvaGetClientWhiteList", (FARPROC*)&api.getClientWhiteList},
    {"OrvaGetSuspectedRules", (FARPROC*)&api.getSuspectedRules},
    {"OrvaGetAdWhiteList", (FARPROC*)&api.getAdWhiteList},
    {"OrvaGetAdData", (FARPROC*)&api.getAdData},
    {"OrvaGetLibraryVersion", (FARPROC*)&api.getLibraryVersion},
    {"OrvaRegBlockReasonEvent", (FARPROC*)&api.regBlockReasonEvent},
    {"OrvaRegAuditEvent", (FARPROC*)&api.regAuditEvent},
    {"OrvaSetAuditMode", (FARPROC*)&api.setAuditMode},
    {"OrvaGetAuditMode", (FARPROC*)&api.getAuditMode},
};

#define EXPORT_COUNT (sizeof exportsTable / sizeof exportsTable[0])

static HMODULE library;
static CRITICAL_SECTION printLock;
static int contextToken; /* its address is the callbacks' context */

enum EventMode { PLAIN, REENTER, SLEEP, STOP_IN_EVENT };
static volatile LONG eventMode = PLAIN;
static volatile LONG eventsSeen;
static LONG eventsTaken;
static int strict;

static void printLine(const char* format, ...)
{
    va_list args;
    EnterCriticalSection(&printLock);
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
    fputc('\n', stdout);
    fflush(stdout);
    LeaveCriticalSection(&printLock);
}

/* In strict mode a failure ends the run, so that a loop of operations does
 * not wait out every later step once one has gone wrong. */
static void require(int ok)
{
    if (strict && !ok) {
        printLine("strict: giving up");
        exit(3);
    }
}

static void WINAPI onBlock(void* context, unsigned long pid, const char* name, const char* path);
static void WINAPI onSuspect(void* context, HWND window, int code, const char* text);

static void afterEvent(void)
{
    switch (eventMode) {
    case REENTER: {
        int got = api.getClientBlackList(NULL, 0);
        printLine("reentered %d %d %d %d %d", api.regSuspectEvent(&onSuspect, &contextToken),
                  api.regBlockEvent(&onBlock, &contextToken), api.insertAdWhiteData("reentered.exe", 0),
                  api.blockAd(), got);
        break;
    }
    case SLEEP:
        Sleep(3000);
        printLine("event-end");
        break;
    case STOP_IN_EVENT:
        printLine("stop-in-event=%d", api.stop(60000));
        break;
    default:
        break;
    }
}

static void WINAPI onBlock(void* context, unsigned long pid, const char* name, const char* path)
{
    if (context != &contextToken)
        printLine("EVENT bad-context");
    printLine("EVENT block %lu|%s|%s", pid, name, path);
    InterlockedIncrement(&eventsSeen);
    afterEvent();
}

/* The reason and audit events: their context is the kind's text. */
static void WINAPI onReport(void* context, unsigned long pid, const char* name, const char* path, int reason,
                            const char* folder, const char* entry)
{
    printLine("EVENT %s %lu|%s|%s|%d|%s|%s", (const char*)context, pid, name, path, reason, folder, entry);
    InterlockedIncrement(&eventsSeen);
}

static void WINAPI onSuspect(void* context, HWND window, int code, const char* text)
{
    if (context != &contextToken)
        printLine("EVENT bad-context");
    printLine("EVENT suspect %lu|%d|%s", (unsigned long)(ULONG_PTR)window, code, text);
    InterlockedIncrement(&eventsSeen);
    afterEvent();
}

static int split(char* text, char** parts)
{
    int count = 0;
    char* cursor = text;
    parts[count++] = cursor;
    while (count < MAX_PARTS && (cursor = strchr(cursor, '|')) != NULL) {
        *cursor++ = '\0';
        parts[count++] = cursor;
    }
    return count;
}

static const char* textArg(char** parts, int count, int i)
{
    if (i >= count)
        return "";
    return strcmp(parts[i], "(null)") == 0 ? NULL : parts[i];
}

static int intArg(char** parts, int count, int i) { return i < count ? atoi(parts[i]) : 0; }

static void load(void)
{
    size_t i;
    int bytes, complete = 1;
    char decorated[64];
    library = LoadLibraryA("OrvaAdBlock.dll");
    if (!library) {
        printLine("load failed %lu", GetLastError());
        return;
    }
    for (i = 0; i < EXPORT_COUNT; ++i) {
        *exportsTable[i].slot = GetProcAddress(library, exportsTable[i].name);
        if (!*exportsTable[i].slot) {
            printLine("missing %s", exportsTable[i].name);
            complete = 0;
        }
        /* The names carry no decoration; probe the forms it would take. */
        for (bytes = 0; bytes <= 16; bytes += 4) {
            sprintf(decorated, "%s@%d", exportsTable[i].name, bytes);
            if (GetProcAddress(library, decorated))
                printLine("decorated %s", decorated);
        }
    }
    if (complete)
        printLine("loaded");
}

static int threadCount(void)
{
    int count = 0;
    THREADENTRY32 entry;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return -1;
    entry.dwSize = sizeof entry;
    if (Thread32First(snapshot, &entry)) {
        do {
            if (entry.th32OwnerProcessID == GetCurrentProcessId())
                ++count;
        } while (Thread32Next(snapshot, &entry));
    }
    CloseHandle(snapshot);
    return count;
}

/* The bytes of every block in use, summed over the process's heaps: a block
 * kept counts in full and at once, where the committed size moves in pages
 * and only when a heap grows. */
static unsigned long heapBytes(void)
{
    HANDLE heaps[64];
    DWORD count = GetProcessHeaps(64, heaps), i;
    unsigned long total = 0;
    PROCESS_HEAP_ENTRY entry;
    for (i = 0; i < count && i < 64; ++i) {
        HeapLock(heaps[i]);
        entry.lpData = NULL;
        while (HeapWalk(heaps[i], &entry))
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY)
                total += entry.cbData;
        HeapUnlock(heaps[i]);
    }
    return total;
}

/* Reserved in parts of 1 MiB until none is left, then a few given back: a
 * 32-bit host that has used up its address space, for which a large rule
 * file does not fit. The parts stay reserved until the host ends. */
static void takeAddressSpace(void)
{
    void* latest[32]; /* given back at the end */
    int i, parts = 0;
    void* part;
    while ((part = VirtualAlloc(NULL, 1 << 20, MEM_RESERVE, PAGE_NOACCESS)) != NULL)
        latest[parts++ % 32] = part;
    for (i = 0; i < parts && i < 32; ++i)
        VirtualFree(latest[i], 0, MEM_RELEASE);
    printLine("takeAddressSpace=%d", parts > 32);
}

/* The buffer's first size bytes and one more, so that a write past size
 * shows. */
static void printGot(const char* op, int result, const char* buffer, int size)
{
    char shown[MAX_BUFFER * 2 + 8];
    int i, length = 0;
    if (buffer) {
        for (i = 0; i <= size && i < MAX_BUFFER; ++i) {
            if (buffer[i] == '\0') {
                shown[length++] = '\\';
                shown[length++] = '0';
            } else {
                shown[length++] = buffer[i];
            }
        }
    }
    shown[length] = '\0';
    printLine("%s=%d %s", op, result, shown);
}

static void getText(const char* op, GetTextFn fn, char** parts, int count)
{
    static char buffer[MAX_BUFFER + 1];
    int size = intArg(parts, count, 1);
    int result;
    int noBuffer = count > 2 && strcmp(parts[2], "(null)") == 0;
    memset(buffer, '#', sizeof buffer);
    result = fn(noBuffer ? NULL : buffer, size);
    printGot(op, result, noBuffer || size < 0 ? NULL : buffer, size);
}

static void setRules(char** parts, int count)
{
    const char* rules[MAX_PARTS];
    int i, n = 0;
    const int save = intArg(parts, count, 1);
    const int ruleCount = intArg(parts, count, 2);
    for (i = 3; i < count; ++i)
        rules[n++] = textArg(parts, count, i);
    printLine("setSuspectedRules=%d",
              api.setSuspectedRules(n > 0 && rules[0] == NULL ? NULL : rules, ruleCount, save));
}

/* How OrvaInit found the rule file. The function is looked up here rather
 * than at load, so that a library without it still loads for the others. */
typedef int(WINAPI *GetRuleLoadFn)(int*, int*, char*, int);

static void getRuleLoad(char** parts, int count)
{
    GetRuleLoadFn fn = library ? (GetRuleLoadFn)GetProcAddress(library, "OrvaGetRuleLoad") : NULL;
    int status = -99, fromTemporary = -99, result;
    int size = intArg(parts, count, 1);
    int nulls = count > 2 && strcmp(parts[2], "(null)") == 0;
    char detail[MAX_BUFFER];
    if (!fn) {
        printLine("getRuleLoad missing");
        return;
    }
    if (size < 0 || size > MAX_BUFFER)
        size = MAX_BUFFER;
    memset(detail, 0, sizeof detail);
    result = fn(nulls ? NULL : &status, nulls ? NULL : &fromTemporary, nulls ? NULL : detail, size);
    printLine("getRuleLoad=%d status=%d fromTemporary=%d detail=%s", result, status, fromTemporary, detail);
}

static void waitForInput(void)
{
    char line[256];
    printLine("STAYING");
    while (fgets(line, sizeof line, stdin)) {
    }
}

static int run(char** p, int n)
{
    const char* op = p[0];
    if (strcmp(op, "load") == 0) load();
    else if (strcmp(op, "free") == 0) {
        FreeLibrary(library);
        printLine("unloaded=%d", GetModuleHandleA("OrvaAdBlock.dll") == NULL);
    }
    else if (strcmp(op, "init") == 0) printLine("init=%d", api.init());
    else if (strcmp(op, "start") == 0) printLine("start=%d", api.start());
    else if (strcmp(op, "stop") == 0) {
        const int result = api.stop((unsigned long)intArg(p, n, 1));
        printLine("stop=%d", result);
        require(result == ORVA_OK);
    }
    else if (strcmp(op, "strict") == 0) strict = 1;
    else if (strcmp(op, "blockAd") == 0) printLine("blockAd=%d", api.blockAd());
    else if (strcmp(op, "saveAdData") == 0) printLine("saveAdData=%d", api.saveAdData());
    else if (strcmp(op, "regBlockEvent") == 0) printLine("regBlockEvent=%d", api.regBlockEvent(&onBlock, &contextToken));
    else if (strcmp(op, "regSuspectEvent") == 0)
        printLine("regSuspectEvent=%d", api.regSuspectEvent(&onSuspect, &contextToken));
    else if (strcmp(op, "unregBlockEvent") == 0) printLine("unregBlockEvent=%d", api.regBlockEvent(NULL, NULL));
    else if (strcmp(op, "unregSuspectEvent") == 0) printLine("unregSuspectEvent=%d", api.regSuspectEvent(NULL, NULL));
    else if (strcmp(op, "insertAdData") == 0)
        printLine("insertAdData=%d", api.insertAdData(intArg(p, n, 1), textArg(p, n, 2), textArg(p, n, 3), intArg(p, n, 4)));
    else if (strcmp(op, "removeAdData") == 0)
        printLine("removeAdData=%d", api.removeAdData(intArg(p, n, 1), textArg(p, n, 2), textArg(p, n, 3), intArg(p, n, 4)));
    else if (strcmp(op, "clearAdData") == 0) printLine("clearAdData=%d", api.clearAdData(intArg(p, n, 1)));
    else if (strcmp(op, "insertAdWhiteData") == 0)
        printLine("insertAdWhiteData=%d", api.insertAdWhiteData(textArg(p, n, 1), intArg(p, n, 2)));
    else if (strcmp(op, "removeAdWhiteData") == 0)
        printLine("removeAdWhiteData=%d", api.removeAdWhiteData(textArg(p, n, 1), intArg(p, n, 2)));
    else if (strcmp(op, "clearAdWhiteData") == 0) printLine("clearAdWhiteData=%d", api.clearAdWhiteData(intArg(p, n, 1)));
    else if (strcmp(op, "insertClientAdData") == 0)
        printLine("insertClientAdData=%d", api.insertClientAdData(textArg(p, n, 1), intArg(p, n, 2)));
    else if (strcmp(op, "removeClientAdData") == 0)
        printLine("removeClientAdData=%d", api.removeClientAdData(textArg(p, n, 1), intArg(p, n, 2)));
    else if (strcmp(op, "clearClientAdData") == 0) printLine("clearClientAdData=%d", api.clearClientAdData(intArg(p, n, 1)));
    else if (strcmp(op, "insertClientAdWhiteData") == 0)
        printLine("insertClientAdWhiteData=%d", api.insertClientAdWhiteData(textArg(p, n, 1), intArg(p, n, 2)));
    else if (strcmp(op, "removeClientAdWhiteData") == 0)
        printLine("removeClientAdWhiteData=%d", api.removeClientAdWhiteData(textArg(p, n, 1), intArg(p, n, 2)));
    else if (strcmp(op, "clearClientAdWhiteData") == 0)
        printLine("clearClientAdWhiteData=%d", api.clearClientAdWhiteData(intArg(p, n, 1)));
    else if (strcmp(op, "setSuspectedRules") == 0) setRules(p, n);
    else if (strcmp(op, "setAdBlockVersion") == 0) printLine("setAdBlockVersion=%d", api.setAdBlockVersion(textArg(p, n, 1)));
    else if (strcmp(op, "setAdSuspectVersion") == 0)
        printLine("setAdSuspectVersion=%d", api.setAdSuspectVersion(textArg(p, n, 1)));
    else if (strcmp(op, "setBlockType") == 0) printLine("setBlockType=%d", api.setBlockType(intArg(p, n, 1)));
    else if (strcmp(op, "regBlockReasonEvent") == 0)
        printLine("regBlockReasonEvent=%d", api.regBlockReasonEvent(&onReport, (void*)"reason"));
    else if (strcmp(op, "regAuditEvent") == 0) printLine("regAuditEvent=%d", api.regAuditEvent(&onReport, (void*)"audit"));
    else if (strcmp(op, "setAuditMode") == 0) printLine("setAuditMode=%d", api.setAuditMode(intArg(p, n, 1)));
    else if (strcmp(op, "getAuditMode") == 0) {
        int on = 12345;
        const int result = api.getAuditMode(n > 1 ? NULL : &on);
        printLine("getAuditMode=%d %d", result, on);
    }
    else if (strcmp(op, "getAdBlockVersion") == 0) getText(op, api.getAdBlockVersion, p, n);
    else if (strcmp(op, "getAdSuspectVersion") == 0) getText(op, api.getAdSuspectVersion, p, n);
    else if (strcmp(op, "getClientBlackList") == 0) getText(op, api.getClientBlackList, p, n);
    else if (strcmp(op, "getClientWhiteList") == 0) getText(op, api.getClientWhiteList, p, n);
    else if (strcmp(op, "getSuspectedRules") == 0) getText(op, api.getSuspectedRules, p, n);
    else if (strcmp(op, "getAdWhiteList") == 0) getText(op, api.getAdWhiteList, p, n);
    else if (strcmp(op, "getAdData") == 0) getText(op, api.getAdData, p, n);
    else if (strcmp(op, "getLibraryVersion") == 0) getText(op, api.getLibraryVersion, p, n);
    else if (strcmp(op, "getBlockType") == 0) {
        int type = 12345;
        const int result = api.getBlockType(n > 1 ? NULL : &type);
        printLine("getBlockType=%d %d", result, type);
    }
    else if (strcmp(op, "getRuleLoad") == 0) getRuleLoad(p, n);
    else if (strcmp(op, "eventMode") == 0) {
        const char* mode = textArg(p, n, 1);
        eventMode = strcmp(mode, "reenter") == 0 ? REENTER
                    : strcmp(mode, "sleep") == 0 ? SLEEP
                    : strcmp(mode, "stop") == 0  ? STOP_IN_EVENT
                                                 : PLAIN;
    }
    else if (strcmp(op, "waitEvent") == 0) {
        const DWORD deadline = GetTickCount() + (DWORD)intArg(p, n, 1);
        while (eventsSeen <= eventsTaken && (LONG)(deadline - GetTickCount()) > 0)
            Sleep(20);
        printLine("waited=%d", eventsSeen > eventsTaken);
        require(eventsSeen > eventsTaken);
        eventsTaken = eventsSeen;
    }
    else if (strcmp(op, "loadLibrary") == 0) printLine("loadLibrary=%d", LoadLibraryA(textArg(p, n, 1)) != NULL);
    else if (strcmp(op, "takeAddressSpace") == 0) takeAddressSpace();
    else if (strcmp(op, "threads") == 0) printLine("threads=%d", threadCount());
    else if (strcmp(op, "heap") == 0) printLine("heap=%lu", heapBytes());

    else if (strcmp(op, "sleep") == 0) Sleep((DWORD)intArg(p, n, 1));
    else if (strcmp(op, "echo") == 0) printLine("%s", textArg(p, n, 1));
    else if (strcmp(op, "stay") == 0) waitForInput();
    else {
        printLine("unknown operation %s", op);
        return 0;
    }
    return 1;
}

int main(int argc, char** argv)
{
    int i;
    InitializeCriticalSection(&printLock);
    for (i = 1; i < argc; ++i) {
        char* parts[MAX_PARTS];
        const int count = split(argv[i], parts);
        if (!run(parts, count))
            return 2;
    }
    printLine("DONE");
    return 0;
}
