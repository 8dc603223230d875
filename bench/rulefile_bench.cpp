// Save and load of a large rule model: 10,000 folder rules of 5 process
// names each and 10,000 entries in each list. Prints time and file size.
#include "store/OrvaAdDataUtil.h"
#include "store/RuleFile.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / "orva-rulefile-bench";
    fs::create_directories(dir);
    const std::string file = (dir / "OrvaAdData.db").string();

    OrvaAdDataUtil store;
    store.setDataFile(file);
    auto model = store.getModel();
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        for (int p = 0; p < 5; ++p)
            model->insertAdData(i % 2, "folder" + n, "process" + n + "_" + std::to_string(p) + ".exe");
        model->insertAdWhiteData("white" + n + ".exe");
        model->insertClientAdData("c:\\program files\\black" + n + "\\black.exe");
        model->insertClientAdWhiteData("c:\\program files\\white" + n + "\\white.exe");
    }
    std::vector<std::string> rules;
    for (int i = 0; i < count; ++i)
        rules.push_back("Suspected Window " + std::to_string(i));
    model->setSuspectedRules(rules);

    typedef std::chrono::steady_clock Clock;
    double saveBest = 1e9, loadBest = 1e9;
    for (int r = 0; r < rounds; ++r) {
        auto t0 = Clock::now();
        store.save();
        auto t1 = Clock::now();
        OrvaAdDataUtil reader;
        reader.setDataFile(file);
        reader.load();
        auto t2 = Clock::now();
        if (reader.getModel()->getAdDataList().size() != static_cast<size_t>(count)) {
            std::printf("load gave a different model\n");
            return 1;
        }
        saveBest = std::min(saveBest, std::chrono::duration<double, std::milli>(t1 - t0).count());
        loadBest = std::min(loadBest, std::chrono::duration<double, std::milli>(t2 - t1).count());
    }
    std::printf("rule file: %d folder rules x 5 names, %d entries per list\n", count, count);
    std::printf("file size: %llu bytes\n", static_cast<unsigned long long>(fs::file_size(file)));
    std::printf("save: %.1f ms (best of %d)\nload: %.1f ms (best of %d)\n", saveBest, rounds, loadBest, rounds);
    fs::remove_all(dir);
    return 0;
}
