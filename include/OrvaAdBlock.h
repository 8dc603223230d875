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

// (process id, image file name, full image path), once per process that was
// ended or that closed when asked to: a program that both the process
// watcher and the window census judge is reported once, and one that could
// not be ended, or that had ended by itself before, is not reported.
typedef std::function<void(unsigned long, const std::string&, const std::string&)> OrvaBlockEvent;

// (window handle, rule code, text): code 0 title rule (text: the rule),
// 1 embedded browser (text: the window class), 2 corner pop-up (text: the
// corner's label).
typedef std::function<void(HWND const&, int, const std::string&)> OrvaSuspectEvent;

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
};

#endif
