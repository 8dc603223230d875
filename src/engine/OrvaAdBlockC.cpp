// The C interface: each function checks its arguments and forwards to the
// class's operation of the same name, so both interfaces behave alike.
// Nothing is thrown across it; failures become error codes.
#include "OrvaAdBlockC.h"

#include "OrvaAdBlock.h"
#include "engine/AdBlockEngine.h"
#include "engine/EngineInstance.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs fn once the library is initialised; its result, ORVA_E_FAILED if it
// threw (out of memory), or ORVA_E_SAVE_FAILED if a save it made wrote
// nothing (the change in memory stays made).
template <class Fn>
int initialised(Fn fn)
{
    if (!currentEngine())
        return ORVA_E_NOT_INITIALISED;
    try {
        const std::uint64_t failedSaves = failedSavesOnThisThread();
        const int result = fn();
        return result == ORVA_OK && failedSavesOnThisThread() != failedSaves ? ORVA_E_SAVE_FAILED : result;
    } catch (...) {
        return ORVA_E_FAILED;
    }
}

template <class Fn>
int withText(const char* text, Fn fn)
{
    return initialised([&] {
        if (!text)
            return ORVA_E_INVALID_ARGUMENT;
        fn(std::string(text));
        return ORVA_OK;
    });
}

template <class Fn>
int done(Fn fn)
{
    return initialised([&] {
        fn();
        return ORVA_OK;
    });
}

// The size protocol of the getters: bytes holds the whole result with its
// terminators; it is copied only into a buffer that holds all of it.
int deliver(const std::string& bytes, char* buffer, int size)
{
    if (bytes.size() > static_cast<std::size_t>(INT_MAX))
        return ORVA_E_FAILED;
    const int needed = static_cast<int>(bytes.size());
    if (buffer && size >= needed)
        std::memcpy(buffer, bytes.data(), bytes.size());
    return needed;
}

bool bufferUsable(const char* buffer, int size) { return size == 0 || (size > 0 && buffer); }

std::string textBytes(const std::string& text) { return text + '\0'; }

// Each entry and its NUL, then one more NUL. Only the suspected rules may
// hold an empty entry, so a reader walks a list by its size.
std::string listBytes(const std::vector<std::string>& list)
{
    std::string bytes;
    for (const std::string& entry : list) {
        bytes += entry;
        bytes += '\0';
    }
    bytes += '\0';
    return bytes;
}

// A folder rule as one text: its type in decimal, its folder name and each
// process name, separated by tabs (no Windows file or folder name holds one).
std::string adRuleText(const OrvaAdRule& rule)
{
    std::string text = std::to_string(rule.type);
    text += '\t';
    text += rule.folderName;
    for (const std::string& name : rule.processNames) {
        text += '\t';
        text += name;
    }
    return text;
}

std::vector<std::string> adRuleTexts(const std::vector<OrvaAdRule>& rules)
{
    std::vector<std::string> texts;
    for (const OrvaAdRule& rule : rules)
        texts.push_back(adRuleText(rule));
    return texts;
}

template <class Get>
int getInto(char* buffer, int size, Get get)
{
    return initialised([&] {
        if (!bufferUsable(buffer, size))
            return ORVA_E_INVALID_ARGUMENT;
        return deliver(get(), buffer, size);
    });
}

OrvaBlockEvent blockEventOf(OrvaBlockCallback callback, void* context)
{
    if (!callback)
        return OrvaBlockEvent();
    return [callback, context](unsigned long pid, const std::string& name, const std::string& path) {
        callback(context, pid, name.c_str(), path.c_str());
    };
}

OrvaSuspectEvent suspectEventOf(OrvaSuspectCallback callback, void* context)
{
    if (!callback)
        return OrvaSuspectEvent();
    return [callback, context](HWND const& window, int code, const std::string& text) {
        callback(context, window, code, text.c_str());
    };
}

int adData(int type, const char* folderName, const char* processName, int save, bool insert)
{
    return initialised([&] {
        if (!folderName || !processName)
            return ORVA_E_INVALID_ARGUMENT;
        const OrvaAdItem item{type, folderName, processName};
        if (insert)
            OrvaAdBlock::insertAdData(item, save != 0);
        else
            OrvaAdBlock::removeAdData(item, save != 0);
        return ORVA_OK;
    });
}

} // namespace

extern "C" {

int WINAPI OrvaInit(void)
{
    AdBlockEngine* before = currentEngine();
    OrvaAdBlock::init();
    AdBlockEngine* after = currentEngine();
    return after && after != before ? ORVA_OK : ORVA_E_FAILED;
}

int WINAPI OrvaStart(void)
{
    return initialised([] {
        OrvaAdBlock::start();
        // Also when it ran already; not while the threads of a stop that
        // timed out still run, nor when no thread could be made.
        return currentEngine()->monitoring() ? ORVA_OK : ORVA_E_FAILED;
    });
}

int WINAPI OrvaStop(unsigned long timeoutMs)
{
    return initialised([&] { return OrvaAdBlock::stop(timeoutMs) ? ORVA_OK : ORVA_E_FAILED; });
}

int WINAPI OrvaBlockAd(void) { return done([] { OrvaAdBlock::blockAd(); }); }

int WINAPI OrvaRegBlockEvent(OrvaBlockCallback callback, void* context)
{
    return done([&] { OrvaAdBlock::regBlockEvent(blockEventOf(callback, context)); });
}

int WINAPI OrvaRegSuspectEvent(OrvaSuspectCallback callback, void* context)
{
    return done([&] { OrvaAdBlock::regSuspectEvent(suspectEventOf(callback, context)); });
}

int WINAPI OrvaInsertAdData(int type, const char* folderName, const char* processName, int save)
{
    return adData(type, folderName, processName, save, true);
}

int WINAPI OrvaRemoveAdData(int type, const char* folderName, const char* processName, int save)
{
    return adData(type, folderName, processName, save, false);
}

int WINAPI OrvaClearAdData(int save) { return done([&] { OrvaAdBlock::clearAdData(save != 0); }); }

int WINAPI OrvaInsertAdWhiteData(const char* processName, int save)
{
    return withText(processName, [&](const std::string& text) { OrvaAdBlock::insertAdWhiteData(text, save != 0); });
}

int WINAPI OrvaRemoveAdWhiteData(const char* processName, int save)
{
    return withText(processName, [&](const std::string& text) { OrvaAdBlock::removeAdWhiteData(text, save != 0); });
}

int WINAPI OrvaClearAdWhiteData(int save) { return done([&] { OrvaAdBlock::clearAdWhiteData(save != 0); }); }

int WINAPI OrvaInsertClientAdData(const char* imagePath, int save)
{
    return withText(imagePath, [&](const std::string& text) { OrvaAdBlock::insertClientAdData(text, save != 0); });
}

int WINAPI OrvaRemoveClientAdData(const char* imagePath, int save)
{
    return withText(imagePath, [&](const std::string& text) { OrvaAdBlock::removeClientAdData(text, save != 0); });
}

int WINAPI OrvaClearClientAdData(int save) { return done([&] { OrvaAdBlock::clearClientAdData(save != 0); }); }

int WINAPI OrvaInsertClientAdWhiteData(const char* imagePath, int save)
{
    return withText(imagePath,
                    [&](const std::string& text) { OrvaAdBlock::insertClientAdWhiteData(text, save != 0); });
}

int WINAPI OrvaRemoveClientAdWhiteData(const char* imagePath, int save)
{
    return withText(imagePath,
                    [&](const std::string& text) { OrvaAdBlock::removeClientAdWhiteData(text, save != 0); });
}

int WINAPI OrvaClearClientAdWhiteData(int save)
{
    return done([&] { OrvaAdBlock::clearClientAdWhiteData(save != 0); });
}

int WINAPI OrvaSetSuspectedRules(const char* const* rules, int count, int save)
{
    return initialised([&] {
        if (count < 0 || (count > 0 && !rules))
            return ORVA_E_INVALID_ARGUMENT;
        std::vector<std::string> list;
        for (int i = 0; i < count; ++i) {
            if (!rules[i])
                return ORVA_E_INVALID_ARGUMENT;
            list.push_back(rules[i]);
        }
        OrvaAdBlock::setSuspectedRules(list, save != 0);
        return ORVA_OK;
    });
}

int WINAPI OrvaSaveAdData(void) { return done([] { OrvaAdBlock::saveAdData(); }); }

int WINAPI OrvaGetAdBlockVersion(char* buffer, int size)
{
    return getInto(buffer, size, [] { return textBytes(OrvaAdBlock::getAdBlockVersion()); });
}

int WINAPI OrvaSetAdBlockVersion(const char* version)
{
    return withText(version, [](const std::string& text) { OrvaAdBlock::setAdBlockVersion(text); });
}

int WINAPI OrvaGetAdSuspectVersion(char* buffer, int size)
{
    return getInto(buffer, size, [] { return textBytes(OrvaAdBlock::getAdSuspectVersion()); });
}

int WINAPI OrvaSetAdSuspectVersion(const char* version)
{
    return withText(version, [](const std::string& text) { OrvaAdBlock::setAdSuspectVersion(text); });
}

int WINAPI OrvaGetBlockType(int* type)
{
    return initialised([&] {
        if (!type)
            return ORVA_E_INVALID_ARGUMENT;
        *type = static_cast<int>(OrvaAdBlock::getBlockType());
        return ORVA_OK;
    });
}

int WINAPI OrvaSetBlockType(int type)
{
    return done([&] { OrvaAdBlock::setBlockType(static_cast<OrvaBlockType>(type)); });
}

int WINAPI OrvaGetClientBlackList(char* buffer, int size)
{
    return getInto(buffer, size, [] { return listBytes(OrvaAdBlock::getClientBlackList()); });
}

int WINAPI OrvaGetClientWhiteList(char* buffer, int size)
{
    return getInto(buffer, size, [] { return listBytes(OrvaAdBlock::getClientWhiteList()); });
}

int WINAPI OrvaGetSuspectedRules(char* buffer, int size)
{
    return getInto(buffer, size, [] { return listBytes(OrvaAdBlock::getSuspectedRules()); });
}

int WINAPI OrvaGetAdWhiteList(char* buffer, int size)
{
    return getInto(buffer, size, [] { return listBytes(OrvaAdBlock::getAdWhiteList()); });
}

int WINAPI OrvaGetAdData(char* buffer, int size)
{
    return getInto(buffer, size, [] { return listBytes(adRuleTexts(OrvaAdBlock::getAdData())); });
}

int WINAPI OrvaGetRuleLoad(int* status, int* fromTemporary, char* detail, int size)
{
    return initialised([&] {
        if (!status || !fromTemporary || !bufferUsable(detail, size))
            return ORVA_E_INVALID_ARGUMENT;
        const OrvaRuleLoad load = OrvaAdBlock::getRuleLoad();
        *status = static_cast<int>(load.status);
        *fromTemporary = load.fromTemporary ? 1 : 0;
        return deliver(textBytes(load.status == OrvaRulesPartial ? load.stoppedIn : load.reason), detail, size);
    });
}

// The library's own version: a property of the DLL, not of the engine, so
// it is there before init.
int WINAPI OrvaGetLibraryVersion(char* buffer, int size)
{
    if (!bufferUsable(buffer, size))
        return ORVA_E_INVALID_ARGUMENT;
    try {
        return deliver(textBytes(OrvaAdBlock::getLibraryVersion()), buffer, size);
    } catch (...) {
        return ORVA_E_FAILED;
    }
}

} // extern "C"

// Audit mode and the reason for each block.
namespace {

OrvaBlockReportEvent reportEventOf(OrvaReasonCallback callback, void* context)
{
    if (!callback)
        return OrvaBlockReportEvent();
    return [callback, context](const OrvaBlockReport& report) {
        callback(context, report.processId, report.fileName.c_str(), report.imagePath.c_str(), report.reason,
                 report.folder.c_str(), report.entry.c_str());
    };
}

} // namespace

int WINAPI OrvaRegBlockReasonEvent(OrvaReasonCallback callback, void* context)
{
    return done([&] { OrvaAdBlock::regBlockReasonEvent(reportEventOf(callback, context)); });
}

int WINAPI OrvaRegAuditEvent(OrvaReasonCallback callback, void* context)
{
    return done([&] { OrvaAdBlock::regAuditEvent(reportEventOf(callback, context)); });
}

int WINAPI OrvaSetAuditMode(int on)
{
    return done([&] { OrvaAdBlock::setAuditMode(on != 0); });
}

int WINAPI OrvaGetAuditMode(int* on)
{
    return initialised([&] {
        if (!on)
            return ORVA_E_INVALID_ARGUMENT;
        *on = OrvaAdBlock::getAuditMode() ? 1 : 0;
        return ORVA_OK;
    });
}
// End of audit mode and the reason for each block.
