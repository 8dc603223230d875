// Save and load of large rule models: 10,000 folder rules of 5 process
// names each, first alone, then with 10,000 entries in each list. Prints,
// side by side, the store's save and a bare write of the same bytes (fwrite,
// fflush and the move over the file, no more), the ratio of the two, runs
// of 1,000 inserts each followed by a save (folder rules alone), and the
// load. Last, orva-rules import of 300,000 list entries beside the store's
// own save of the model it makes and beside the floor of any import (the
// same texts, already in memory, inserted into a new store and saved). Each
// run of saves prints its floor beside it, measured in the same run. First
// of all, 100,000 single inserts and removes of each list beside a hash set.
#include "BenchTiming.h"
#include "policy/ProcessRules.h"
#include "store/OrvaAdDataUtil.h"
#include "store/RuleFile.h"
#include "util/DurableFile.h"

#ifdef ORVA_BENCH_IMPORT
#  include "Commands.h"
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#ifdef _WIN32
#  include <windows.h>
#endif

namespace {


void fill(OrvaAdDataModel& model, int count, bool lists)
{
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        for (int p = 0; p < 5; ++p)
            model.insertAdData(i % 2, "folder" + n, "process" + n + "_" + std::to_string(p) + ".exe");
        if (!lists)
            continue;
        model.insertAdWhiteData("white" + n + ".exe");
        model.insertClientAdData("c:\\program files\\black" + n + "\\black.exe");
        model.insertClientAdWhiteData("c:\\program files\\white" + n + "\\white.exe");
    }
    std::vector<std::string> rules;
    for (int i = 0; lists && i < count; ++i)
        rules.push_back("Suspected Window " + std::to_string(i));
    model.setSuspectedRules(rules);
}

bool moveOver(const std::string& from, const std::string& to)
{
#ifdef _WIN32
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
#else
    return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

// The floor: the bytes written and moved over the file with nothing else.
double bareWrite(const std::string& file, const std::string& bytes)
{
    const std::string temporary = file + ".bare";
    const Clock::time_point start = Clock::now();
    std::FILE* f = std::fopen(temporary.c_str(), "wb");
    if (!f)
        return -1;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fflush(f);
    std::fclose(f);
    if (!moveOver(temporary, file))
        return -1;
    return msSince(start);
}

// The store's own write of the same bytes, flushed to the disk, alone.
double durableWrite(const std::string& file, const std::string& bytes)
{
    const std::string temporary = file + ".durable";
    const Clock::time_point start = Clock::now();
    if (writeFileDurably(temporary, bytes) != 0 || replaceFile(temporary, file) != 0)
        return -1;
    return msSince(start);
}

// One model: its save beside the bare write, its load, and, when asked,
// inserts each followed by a save.
int run(const std::string& file, int count, bool lists, int rounds, int inserts)
{
    OrvaAdDataUtil store;
    store.setDataFile(file);
    fill(*store.getModel(), count, lists);
    const std::string bytes = encodeRuleFile(*store.getModel());

    std::vector<double> saves, bares, durables, encodes, copies, loads;
    std::string encoded = bytes, copied = bytes;
    for (int r = 0; r < rounds; ++r) {
        const Clock::time_point encodeStart = Clock::now();
        encodeRuleFileInto(*store.getModel(), encoded);
        if (encoded != bytes)
            return 1;
        encodes.push_back(msSince(encodeStart));
        // The floor of an encoding: a copy of its bytes into memory of its own.
        const Clock::time_point copyStart = Clock::now();
        copied.assign(bytes.data(), bytes.size());
        copies.push_back(msSince(copyStart));
        bares.push_back(bareWrite(file, bytes));
        durables.push_back(durableWrite(file, bytes));
        Clock::time_point start = Clock::now();
        store.save();
        saves.push_back(msSince(start));
        OrvaAdDataUtil reader;
        reader.setDataFile(file);
        start = Clock::now();
        reader.load();
        loads.push_back(msSince(start));
        if (reader.getModel()->getAdDataList().size() != static_cast<size_t>(count)) {
            std::printf("load gave a different model\n");
            return 1;
        }
    }
    std::printf("rule file: %d folder rules x 5 names, %d entries per list, %llu bytes; medians of %d rounds\n",
                count, lists ? count : 0, static_cast<unsigned long long>(bytes.size()), rounds);
    std::printf("  bare fwrite+fflush+move: %8.1f ms\n", median(bares));
    std::printf("  the store's write alone (flushed to the disk): %.1f ms\n", median(durables));
    std::printf("  encoding alone: %.1f ms  (a copy of its bytes: %.1f ms)\n", median(encodes), median(copies));
    std::printf("  store save:              %8.1f ms  (%.1f x the bare write)\n", median(saves),
                median(saves) / median(bares));
    std::printf("  load:                    %8.1f ms\n", median(loads));
    if (inserts <= 0)
        return 0;
    // Three runs, each from the same model: the inserted rules are removed
    // again, unsaved, after each. Beside each, its floor: as many bare
    // writes of the first file's bytes.
    std::vector<double> insertRuns, bareRuns;
    for (int r = 0; r < 3; ++r) {
        Clock::time_point start = Clock::now();
        for (int i = 0; i < inserts; ++i) {
            store.getModel()->insertAdData(0, "inserted" + std::to_string(i), "x.exe");
            store.save();
        }
        insertRuns.push_back(msSince(start));
        for (int i = 0; i < inserts; ++i)
            store.getModel()->removeAdData("inserted" + std::to_string(i), "");
        start = Clock::now();
        for (int i = 0; i < inserts; ++i)
            bareWrite(file, bytes);
        bareRuns.push_back(msSince(start));
    }
    const double insertRun = median(insertRuns), bareRun = median(bareRuns);
    std::printf("  %d inserts, each saved: %8.1f ms  (%.2f ms each; %.1f x %d bare writes, %.1f ms; medians of 3 "
                "runs)\n",
                inserts, insertRun, insertRun / inserts, insertRun / bareRun, inserts, bareRun);
    return 0;
}

#ifdef ORVA_BENCH_IMPORT
// orva-rules import of entries list entries (a third in each list), in this
// process, beside the store's save of the model it makes.
int runImport(const std::string& dir, int entries)
{
    const std::string json = dir + "/rules.json", imported = dir + "/imported.db";
    const char* const lists[] = {"whiteList", "clientBlackList", "clientWhiteList"};
    // Entries in lower case, as the library compares them: an entry with a
    // capital letter never matches, and the import warns of each.
    const char* const names[] = {"whitelist", "clientblacklist", "clientwhitelist"};
    auto entry = [&](int list, int i) {
        return (list ? "c:\\program files\\" : "") + std::string(names[list]) + std::to_string(i) + ".exe";
    };
    {
        std::ofstream out(json, std::ios::binary);
        out << "{";
        for (int l = 0; l < 3; ++l) {
            out << (l ? ",\"" : "\"") << lists[l] << "\":[";
            for (int i = 0; i < entries / 3; ++i) {
                std::string text = entry(l, i);
                for (std::string::size_type at = text.find('\\'); at != std::string::npos; at = text.find('\\', at + 2))
                    text.insert(at, 1, '\\');
                out << (i ? ",\"" : "\"") << text << "\"";
            }
            out << "]";
        }
        out << "}";
    }
    std::vector<double> imports, saves, floors;
    for (int r = 0; r < 3; ++r) {
        std::remove(imported.c_str());
        std::istringstream in;
        std::ostringstream out, err;
        Clock::time_point start = Clock::now();
        if (runOrvaRules({"import", imported, "--json-file", json}, in, out, err, 936, 936) != 0) {
            std::printf("import failed: %s\n", err.str().c_str());
            return 1;
        }
        imports.push_back(msSince(start));
        OrvaAdDataUtil store;
        store.setDataFile(imported);
        store.load();
        store.setDataFile(dir + "/saved.db");
        start = Clock::now();
        store.save();
        saves.push_back(msSince(start));
        // The floor of any import: the same texts, already in memory, given
        // to a new store's bulk inserts, saved, and the store let go.
        std::vector<std::string> texts[3];
        for (int l = 0; l < 3; ++l)
            for (int i = 0; i < entries / 3; ++i)
                texts[l].push_back(entry(l, i));
        start = Clock::now();
        {
            OrvaAdDataUtil built;
            built.setDataFile(dir + "/built.db");
            OrvaAdDataModel& model = *built.getModel();
            model.insertAdWhiteData(std::move(texts[0]));
            model.insertClientAdData(std::move(texts[1]));
            model.insertClientAdWhiteData(std::move(texts[2]));
            built.save();
        }
        floors.push_back(msSince(start));
    }
    std::printf("orva-rules import of %d list entries, medians of 3:\n", entries);
    std::printf("  import:                  %8.1f ms  (%.1f x the save)\n", median(imports),
                median(imports) / median(saves));
    std::printf("  store save of its model: %8.1f ms\n", median(saves));
    std::printf("  the same texts from memory into a new store, saved, let go: %.1f ms  (import %.1f x this)\n",
                median(floors), median(imports) / median(floors));
    return 0;
}
#endif

// Single inserts and removes with the save off, each list in turn, beside
// the same texts put into and taken out of a bare hash set: a list's cost
// per operation must not grow with its length.
int runSingleOperations(int count)
{
    std::vector<std::string> texts;
    texts.reserve(count);
    for (int i = 0; i < count; ++i)
        texts.push_back("c:\\program files\\vendor" + std::to_string(i) + "\\app.exe");
    std::printf("%d single inserts, then as many removes (first entry first), save off:\n", count);
    {
        std::unordered_set<std::string> floor;
        Clock::time_point start = Clock::now();
        for (const std::string& text : texts)
            floor.insert(text);
        const double inserts = msSince(start);
        start = Clock::now();
        for (const std::string& text : texts)
            floor.erase(text);
        std::printf("  floor, a hash set:        inserts %8.1f ms, removes %8.1f ms\n", inserts, msSince(start));
    }
    struct Ops {
        const char* name;
        void (OrvaAdDataModel::*insert)(const std::string&);
        void (OrvaAdDataModel::*remove)(const std::string&);
        std::vector<std::string> (OrvaAdDataModel::*get)() const;
        bool keysKept; // as in the engine, which keeps the client white list's keys from its load on
    };
    const Ops lists[] = {
        {"white list", &OrvaAdDataModel::insertAdWhiteData, &OrvaAdDataModel::removeAdWhiteData,
         &OrvaAdDataModel::getAdWhiteList, false},
        {"client black list", &OrvaAdDataModel::insertClientAdData, &OrvaAdDataModel::removeClientAdData,
         &OrvaAdDataModel::getClientBlackList, false},
        {"client white list", &OrvaAdDataModel::insertClientAdWhiteData,
         &OrvaAdDataModel::removeClientAdWhiteData, &OrvaAdDataModel::getClientWhiteList, false},
        {"... with its keys kept", &OrvaAdDataModel::insertClientAdWhiteData,
         &OrvaAdDataModel::removeClientAdWhiteData, &OrvaAdDataModel::getClientWhiteList, true},
    };
    for (const Ops& list : lists) {
        OrvaAdDataModel model;
        if (list.keysKept)
            keepSoftwareFolderKeys(model);
        Clock::time_point start = Clock::now();
        for (const std::string& text : texts)
            (model.*list.insert)(text);
        const double inserts = msSince(start);
        if ((model.*list.get)() != texts) {
            std::printf("the %s lost its order\n", list.name);
            return 1;
        }
        start = Clock::now();
        for (const std::string& text : texts)
            (model.*list.remove)(text);
        std::printf("  %-25s inserts %8.1f ms, removes %8.1f ms\n", (std::string(list.name) + ":").c_str(), inserts,
                    msSince(start));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 9;
    const int inserts = argc > 3 ? std::atoi(argv[3]) : 1000;
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / "orva-rulefile-bench";
    fs::create_directories(dir);
    const std::string file = (dir / "OrvaAdData.db").string();
    int status = runSingleOperations(100000);
    if (status == 0)
        status = run(file, count, false, rounds, inserts);
    if (status == 0)
        status = run(file, count, true, rounds, 0);
#ifdef ORVA_BENCH_IMPORT
    if (status == 0)
        status = runImport(dir.string(), 300000);
#endif
    fs::remove_all(dir);
    return status;
}
