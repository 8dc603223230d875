// What judging a program costs with rule files of 0, 10,000, 300,000 and
// 1,000,000 entries in each list (white list, client black list, client
// white list and folder rules): each rule file is saved, loaded by a fresh
// store, and the programs are judged against the loaded model. Printed side
// by side: the load, the computing of the keys the client white list keeps
// with its entries (as the engine does after its load), the first
// judgement, the median judgement, its ratio to the judgement without rules
// measured in the same run (and to that with one entry each: without
// folder rules no path is split), and the former way (each list copied and looked
// through from the start, every entry's key computed afresh), which the
// lists' lengths make ever dearer.
//   judging_bench [judgements=2000] [largest=1000000]
#include "BenchTiming.h"
#include "policy/ProcessRules.h"
#include "store/OrvaAdDataUtil.h"
#include "util/TextUtil.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {


void fill(OrvaAdDataModel& model, int count)
{
    std::vector<std::string> white, black, clientWhite;
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        white.push_back("white" + n + ".exe");
        black.push_back("c:\\program files\\black" + n + "\\black.exe");
        clientWhite.push_back("c:\\program files\\vendor" + n + "\\app.exe");
        model.insertAdData(i % 2, "adfolder" + n, "ad" + n + ".exe");
    }
    model.insertAdWhiteData(std::move(white));
    model.insertClientAdData(std::move(black));
    model.insertClientAdWhiteData(std::move(clientWhite));
    model.setBlockType(0);
}

// The programs judged: one that no rule names (every list is asked), one
// of the client white list's last folder, one at the end of the black list.
std::vector<std::pair<std::string, std::string>> programs(int count)
{
    const std::string last = std::to_string(std::max(count - 1, 0));
    return {
        {"free.exe", "C:\\Program Files\\Free Tools\\free.exe"},
        {"other.exe", "C:\\Program Files\\Vendor" + last + "\\other.exe"},
        {"black.exe", "C:\\Program Files\\Black" + last + "\\black.exe"},
    };
}

// The former judgement: copies of the lists, each looked through.
ProcessVerdict judgedOnCopies(const OrvaAdDataModel& model, const std::string& name, const std::string& path)
{
    if (findListEntry(model.getAdWhiteList(), toLowerAscii(name)) >= 0)
        return ProcessVerdict::SystemWhiteListed;
    const std::string key = softwareFolderKey(path);
    if (isBuiltinWhiteFolder(key) || findSameSoftwareFolder(model.getClientWhiteList(), softwareFolderOf(path)) >= 0)
        return ProcessVerdict::LocalWhiteListed;
    if (findAdFolderRule(model.getAdDataList(), name, path, false).m_matched)
        return ProcessVerdict::BlockedByBlackList;
    if (findListEntry(model.getClientBlackList(), toLowerAscii(path)) >= 0)
        return ProcessVerdict::BlockedByBlackList;
    return ProcessVerdict::Undecided;
}

struct Figures {
    int entries = 0;
    unsigned long long bytes = 0;
    double loadMs = 0, keysMs = 0, firstMs = 0, judgementUs = 0, formerMs = 0;
    bool same = true;
};

bool measure(const std::string& file, int count, int judgements, Figures& figures)
{
    figures.entries = count;
    {
        OrvaAdDataUtil writer;
        writer.setDataFile(file);
        fill(*writer.getModel(), count);
        if (writer.save().m_status == RuleSaveStatus::Failed) {
            std::printf("the rule file of %d entries was not saved\n", count);
            return false;
        }
    }
    figures.bytes = static_cast<unsigned long long>(std::filesystem::file_size(file));
    OrvaAdDataUtil store;
    store.setDataFile(file);
    Clock::time_point start = Clock::now();
    if (store.load().m_status != RuleFileStatus::Complete) {
        std::printf("the rule file of %d entries was not loaded\n", count);
        return false;
    }
    figures.loadMs = msSince(start);
    const OrvaAdDataModel& model = *store.getModel();
    // As the engine does after its load.
    start = Clock::now();
    keepSoftwareFolderKeys(model);
    figures.keysMs = msSince(start);
    const auto judged = programs(count);

    start = Clock::now();
    judgeProcessRules(model, judged[0].first, judged[0].second, false, systemPlaces());
    figures.firstMs = msSince(start);

    // Batches of judgements of the three programs in turn, each timed whole:
    // a single judgement takes a few microseconds.
    const int kBatch = 99;
    std::vector<double> times;
    for (int batch = 0; batch * kBatch < judgements; ++batch) {
        start = Clock::now();
        for (int i = 0; i < kBatch; ++i) {
            const auto& program = judged[i % judged.size()];
            judgeProcessRules(model, program.first, program.second, false, systemPlaces());
        }
        times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count() / kBatch);
    }
    for (const auto& program : judged)
        figures.same = figures.same && judgeProcessRules(model, program.first, program.second, false, systemPlaces()).m_verdict ==
                                           judgedOnCopies(model, program.first, program.second);
    figures.judgementUs = median(times);

    // The former way costs up to a third of a second a judgement at the
    // largest file: a few rounds tell.
    std::vector<double> former;
    for (int i = 0; i < 3; ++i) {
        const auto& program = judged[i % judged.size()];
        start = Clock::now();
        judgedOnCopies(model, program.first, program.second);
        former.push_back(msSince(start));
    }
    figures.formerMs = median(former);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const int judgements = argc > 1 ? std::max(3, std::atoi(argv[1])) : 2000;
    const int largest = argc > 2 ? std::atoi(argv[2]) : 1000000;
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / "orva-judging-bench";
    fs::create_directories(dir);
    const std::string file = (dir / "OrvaAdData.db").string();

    std::printf("judging a program; each list and the folder rules hold the entries; medians of %d judgements\n",
                judgements);
    std::printf("| %9s | %9s | %9s | %9s | %12s | %13s | %9s | %9s | %13s | %5s |\n", "entries", "file MB",
                "load ms", "keys ms", "first ms", "judgement us", "x no-rule", "x 1 each", "former way ms", "same");
    std::printf("|----------:|----------:|----------:|----------:|-------------:|--------------:|----------:|----------:|"
                "--------------:|:-----|\n");
    double floorUs = 0, oneUs = 0;
    int status = 0;
    for (int count : {0, 1, 10000, 300000, 1000000}) {
        if (count > largest)
            break;
        Figures f;
        if (!measure(file, count, judgements, f)) {
            status = 1;
            break;
        }
        if (count == 0)
            floorUs = f.judgementUs;
        if (count == 1)
            oneUs = f.judgementUs;
        std::printf("| %9d | %9.1f | %9.1f | %9.1f | %12.3f | %13.2f | %9.2f | %9.2f | %13.3f | %-5s |\n",
                    f.entries, static_cast<double>(f.bytes) / (1024.0 * 1024.0), f.loadMs, f.keysMs, f.firstMs,
                    f.judgementUs, floorUs > 0 ? f.judgementUs / floorUs : 0.0,
                    oneUs > 0 ? f.judgementUs / oneUs : 0.0, f.formerMs, f.same ? "yes" : "NO");
        std::fflush(stdout);
    }
    fs::remove_all(dir);
    return status;
}
