// A demonstration host: loads OrvaAdBlock.dll as a classroom client would,
// initialises it, hands over a set of rules, saves them, and prints what the
// library reports back together with the rule file it wrote.
#include "OrvaAdBlock.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string hostDirectory()
{
    char buffer[MAX_PATH] = {0};
    GetModuleFileNameA(nullptr, buffer, MAX_PATH);
    std::string path = buffer;
    return path.substr(0, path.rfind('\\'));
}

void printList(const char* label, const std::vector<std::string>& list)
{
    std::printf("%s (%u):\n", label, static_cast<unsigned>(list.size()));
    for (const std::string& entry : list)
        std::printf("  %s\n", entry.c_str());
}

void printFile(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        std::printf("(no file at %s)\n", path.c_str());
        return;
    }
    std::printf("---- %s ----\n", path.c_str());
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        std::fwrite(buffer, 1, n, stdout);
    std::fclose(f);
    std::printf("---- end ----\n");
}

} // namespace

int main()
{
    const std::string dir = hostDirectory();
    // The library keeps its rules in "data" beside the host; the host makes it.
    CreateDirectoryA((dir + "\\data").c_str(), nullptr);

    OrvaAdBlock::init();
    std::printf("initialised; blocking mode from the rule file: %d\n", (int)OrvaAdBlock::getBlockType());

    OrvaAdBlock::clearAdData(false);
    OrvaAdBlock::clearAdWhiteData(false);
    OrvaAdBlock::clearClientAdData(false);
    OrvaAdBlock::clearClientAdWhiteData(false);

    OrvaAdBlock::insertAdData(OrvaAdItem{1, "AdVendor", ""}, false);
    OrvaAdBlock::insertAdData(OrvaAdItem{0, "Games", "Popup.EXE"}, false);
    OrvaAdBlock::insertAdWhiteData("Notepad.EXE", false);
    OrvaAdBlock::insertClientAdData("C:\\Program Files\\Toolbar\\Toolbar.exe", false);
    OrvaAdBlock::insertClientAdWhiteData("C:\\Program Files\\Classroom\\Client.exe", false);
    OrvaAdBlock::setSuspectedRules({"Ad Window", "Special Offer"}, false);
    OrvaAdBlock::setAdBlockVersion("2026.12.22");
    OrvaAdBlock::setAdSuspectVersion("7");
    OrvaAdBlock::setBlockType(OrvaBlockBlackList);

    std::printf("blocking mode: %d\n", (int)OrvaAdBlock::getBlockType());
    std::printf("advertisement rules version: %s\n", OrvaAdBlock::getAdBlockVersion().c_str());
    std::printf("suspected rules version: %s\n", OrvaAdBlock::getAdSuspectVersion().c_str());
    printList("client black list", OrvaAdBlock::getClientBlackList());
    printList("client white list", OrvaAdBlock::getClientWhiteList());
    printFile(dir + "\\data\\OrvaAdData.db");
    return 0;
}
