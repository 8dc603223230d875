// orva-selftest: checks on the very PC image a school deploys that every part
// of OrvaAdBlock.dll works there, in a folder of its own.
#include "ChildModes.h"
#include "Report.h"
#include "RunSelftest.h"
#include "SelftestNames.h"

#include "OrvaVersion.h"

#include <CLI/CLI.hpp>

#include <windows.h>

#include <iostream>
#include <string>
#include <vector>

namespace {

// Returned for options that do not parse and for folders that do not exist, in both cases before
// any check has run.
const int kUsageError = 64;

// A missing path yields INVALID_FILE_ATTRIBUTES, which has every bit set, so the directory bit
// alone would take it for a folder.
bool isFolder(const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

} // namespace

// Child mode is decided before the options are parsed, because the child argument is not a
// registered option and the parser would reject it. The child gets the arguments after that
// marker, starting with its mode.
int main(int argc, char** argv)
{
    // The self-test's own programs: copies of it, started by it.
    if (argc >= 2 && std::string(argv[1]) == kChildArgument)
        return runChildMode(std::vector<std::string>(argv + 2, argv + argc));

    CLI::App app{"orva-selftest: checks that OrvaAdBlock.dll (beside this program) works on this PC.\n"
                 "Works in a temporary folder of its own; the real host's rules and log are never touched."};
    bool json = false;
    SelftestOptions options;
    app.add_flag("--json", json, "print one JSON object (UTF-8) instead of the table");
    app.add_flag("--keep", options.keep, "keep the temporary folder (its log and rule file) for the vendor");
    app.add_option("--host-dir", options.hostDir,
                   "the real host's folder: report whether its data and log folders can be written, whether "
                   "ordinary users could change its files, and its rule file's state");
    app.add_option("--work-dir", options.workDir,
                   "the folder to copy the self-test's programs to and run them from (default: the temporary "
                   "folder, which some PCs forbid running programs from)");
    app.set_version_flag("--version", std::string("orva-selftest ") + ORVA_VERSION_TEXT);
    // The version and help requests arrive as exceptions derived from ParseError, so they must be
    // caught before it; otherwise both would end as usage errors.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForVersion& e) {
        std::cout << e.what() << "\n";
        return 0;
    } catch (const CLI::CallForHelp&) {
        std::cout << app.help();
        return 0;
    } catch (const CLI::ParseError& e) {
        // Errors go to the error stream, which leaves standard output to the report, so a reader
        // of --json never meets stray text there.
        std::cerr << e.what() << "\n" << app.help();
        return kUsageError;
    }
    // Both folders are checked before the run, so a mistyped path ends with a usage error rather
    // than as a finding about the PC. An empty string means the option was not given.
    if (!options.hostDir.empty() && !isFolder(options.hostDir)) {
        std::cerr << "--host-dir: no such folder: " << options.hostDir << "\n";
        return kUsageError;
    }
    if (!options.workDir.empty() && !isFolder(options.workDir)) {
        std::cerr << "--work-dir: no such folder: " << options.workDir << "\n";
        return kUsageError;
    }

    const SelftestReport report = runSelftest(options);
    if (json)
        std::cout << reportToJson(report).dump(2) << "\n";
    else
        printReport(std::cout, report);
    std::cout.flush();
    // The exit status comes from the report's verdict, so it is the same for the table and for
    // JSON.
    return exitStatusOf(reportVerdict(report));
}
