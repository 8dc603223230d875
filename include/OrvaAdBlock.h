// Public interface of OrvaAdBlock.dll.
//
// The host calls OrvaAdBlock::init once, registers its events, hands over its
// rules and calls start; from then on the library watches the desktop on its
// own threads. Standard-library types cross this boundary, so the host must be
// built with the same compiler and C++ runtime as the library, whose layouts
// they have; the library carries its own copy of that runtime, so the host
// must not replace the global operator new and delete (see README). Hosts
// built otherwise use the C interface, OrvaAdBlockC.h.
#ifndef ORVA_ADBLOCK_H
#define ORVA_ADBLOCK_H

#include <windows.h>

#include "OrvaBlockReason.h"

#include <functional>
#include <string>
#include <vector>

#if defined(ORVA_ADBLOCK_STATIC)
#  define ORVA_ADBLOCK_API
#elif defined(ORVA_ADBLOCK_BUILD)
#  define ORVA_ADBLOCK_API __declspec(dllexport)
#else
#  define ORVA_ADBLOCK_API __declspec(dllimport)
#endif

// One advertisement-folder rule change.
struct OrvaAdItem
{
    int type;                // 1: every process in the folder; otherwise only processName
    std::string folderName;  // a folder name, compared with the components of image paths
    std::string processName; // an image file name such as x.exe; may be empty
};

// One advertisement-folder rule as the library holds it: the folder, its
// type, and the process names listed for it, in the order of their insertion.
// Texts are lower case (the library folds them on insertion).
struct OrvaAdRule
{
    int type;                              // as in OrvaAdItem
    std::string folderName;
    std::vector<std::string> processNames; // empty for a rule inserted with no process name
};

// Blocking mode, held as an int: any int value is a mode. Only -1 and 1 carry
// a meaning of their own; every other value (0 included) selects black-list
// mode.
enum OrvaBlockType : int
{
    OrvaBlockOff = -1,
    OrvaBlockBlackList = 0,
    OrvaBlockWhiteList = 1
};

// --- How init found the rule file (OrvaAdBlock::getRuleLoad) ---------------
// The library runs on whatever it could read: a damaged file's rules before
// the damage (a file cut before its blocking mode leaves blocking off), none
// from a refused file. A host that finds its rules not read whole hands them
// over again and saves.
enum OrvaRuleLoadStatus : int
{
    OrvaRulesComplete = 0, // every rule read
    OrvaRulesPartial = 1,  // damaged: the rules before the damage are in use
    OrvaRulesRefused = 2,  // unreadable from the start, or too large: no rules from it
    OrvaRulesMissing = 3   // no rule file (a first start), or none could be opened
};

struct OrvaRuleLoad
{
    OrvaRuleLoadStatus status = OrvaRulesMissing;
    // Partial: the member of the rule model in which reading stopped, in
    // the file's order "m_adDataList" (folder rules), "m_adWhiteList",
    // "m_suspectedList", "m_adClientList" (client black list),
    // "m_adClientWhiteList", "m_adBlockVersion", "m_adSuspectVersion",
    // "m_blockType"; empty otherwise.
    std::string stoppedIn;
    // Refused: "header", "library version", "preamble" or "memory"; empty
    // otherwise.
    std::string reason;
    // The rule file was not whole but the temporary file of an unfinished
    // save beside it was: the rules in use are that file's, all of them.
    bool fromTemporary = false;
};
// --- end of the rule file's load ---------------------------------------------

// (process id, image file name, full image path), once per process that was
// ended or that closed when asked to: a program that both the process
// watcher and the window census judge is reported once, and one that could
// not be ended, or that had ended by itself before, is not reported.
typedef std::function<void(unsigned long, const std::string&, const std::string&)> OrvaBlockEvent;

// (window handle, rule code, text): code 0 title rule (text: the rule),
// 1 embedded browser (text: the window class), 2 corner pop-up (text: the
// corner's label).
typedef std::function<void(HWND const&, int, const std::string&)> OrvaSuspectEvent;

// Audit mode and the reason for each block.
// One block, or in audit mode one block that was not carried out, with the
// rule that decided it.
struct OrvaBlockReport
{
    unsigned long processId;
    std::string fileName;  // image file name
    std::string imagePath; // full image path
    int reason;            // an OrvaBlockReason code (OrvaBlockReason.h)
    std::string folder;    // the deciding folder rule's key, "" when none decided
    std::string entry;     // the deciding list entry, "" when none decided
};

// Called with each block's report (regBlockReasonEvent), beside the block
// event, or with each block that audit mode held back (regAuditEvent).
typedef std::function<void(const OrvaBlockReport&)> OrvaBlockReportEvent;
// End of audit mode and the reason for each block.

class ORVA_ADBLOCK_API OrvaAdBlock
{
public:
    static void init();
    static void start();
    // Ends the monitoring loop, its workers and the process watcher and waits
    // for them, at most timeoutMs; true once they have all ended (an event
    // that runs meanwhile finishes first). The library may then be unloaded
    // (FreeLibrary), and start starts again. Called from an event, it asks
    // the threads to end and returns false at once.
    static bool stop(unsigned long timeoutMs);
    static void blockAd();

    static void regBlockEvent(const OrvaBlockEvent& event);
    static void regSuspectEvent(const OrvaSuspectEvent& event);

    static void insertAdData(const OrvaAdItem& item, bool save);
    static void removeAdData(const OrvaAdItem& item, bool save);
    static void clearAdData(bool save);

    static void insertAdWhiteData(const std::string& processName, bool save);
    static void removeAdWhiteData(const std::string& processName, bool save);
    static void clearAdWhiteData(bool save);

    static void insertClientAdData(const std::string& imagePath, bool save);
    static void removeClientAdData(const std::string& imagePath, bool save);
    static void clearClientAdData(bool save);

    static void insertClientAdWhiteData(const std::string& imagePath, bool save);
    static void removeClientAdWhiteData(const std::string& imagePath, bool save);
    static void clearClientAdWhiteData(bool save);

    static void setSuspectedRules(const std::vector<std::string>& rules, bool save);
    static void saveAdData();

    static std::string getAdBlockVersion();
    static void setAdBlockVersion(const std::string& version);
    static std::string getAdSuspectVersion();
    static void setAdSuspectVersion(const std::string& version);

    static OrvaBlockType getBlockType();
    static void setBlockType(OrvaBlockType type);

    static std::vector<std::string> getClientBlackList();
    static std::vector<std::string> getClientWhiteList();

    // Readers of the other rules, for hosts that compare them with their
    // own: copies, empty before init. Suspected rules come as the host gave
    // them (an empty rule included); folder rules in the order of their
    // folder names.
    static std::vector<std::string> getSuspectedRules();
    static std::vector<std::string> getAdWhiteList();
    static std::vector<OrvaAdRule> getAdData();

    // How init's load found the rule file (see OrvaRuleLoad); missing before
    // init.
    static OrvaRuleLoad getRuleLoad();

    // The version of this DLL, as its version resource's FileVersion reads
    // it ("1.0.0.0"); needs no init.
    static std::string getLibraryVersion();

    // Audit mode and the reason for each block.
    // The reason for each block the block event reports, raised right after
    // it for the same process.
    static void regBlockReasonEvent(const OrvaBlockReportEvent& event);
    // In audit mode every program is judged as in enforcement, but none is
    // closed or ended: each one that would be is logged and reported here
    // instead, and no block event is raised for it (suspect events are
    // raised as always). Held in memory only, off after init; a change
    // holds from the next decision. A program judged in audit mode that
    // still runs when the mode is switched off is judged again.
    static void regAuditEvent(const OrvaBlockReportEvent& event);
    static void setAuditMode(bool on);
    static bool getAuditMode();
    // End of audit mode and the reason for each block.
};

#endif
