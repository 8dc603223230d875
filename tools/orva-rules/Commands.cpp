/*
 * Runs one command line of a tool that shows, checks, imports and explains rule files.
 * runOrvaRules binds CLI11's options to one Options object, settles what parsing leaves open (the
 * joined paths, whether a title or class was given, which damaged copy to read) and hands over to
 * one run function, whose return value is the exit status. show, check and explain read through
 * showRuleFile; import fills a store's model from JSON and saves it. Results go to out, notes and
 * warnings to err. Rule texts stay in the file's code page until they are printed or turned into
 * JSON.
 */
#include "Commands.h"

#include "Codepage.h"
#include "Explain.h"
#include "ExplainReport.h"
#include "RuleJson.h"
#include "RuleFileStatus.h"
#include "OrvaVersion.h"

#include "store/OrvaAdDataUtil.h"
#include "util/CodePageBytes.h"
#include "util/DurableFile.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <istream>
#include <ostream>
#include <iterator>
#include <system_error>

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

const char kCodepageHelp[] =
    "Code page of the texts in the rule file: the ANSI code page of the machines that use it (default 936). "
    "JSON is always UTF-8; texts are converted exactly or the command fails.";

// Filled while runOrvaRules parses and only read by the run functions. A field that a command has
// no option for keeps its default.
struct Options {
    unsigned codepage = kDefaultRuleCodepage;
    // How the caller's arguments and the printed text are encoded; set from runOrvaRules's
    // parameters, never by an option.
    unsigned argumentCodepage = kUtf8Codepage;
    unsigned outputCodepage = kUtf8Codepage;
    std::string file;
    bool json = false;
    std::string jsonFile;
    std::vector<std::string> paths; // PATH arguments, then --path options
    bool pathsFromInput = false;
    std::string title;
    std::string className;
    bool titleGiven = false;
    bool classGiven = false;
    int damagedAge = -1; // show or check a damaged copy kept beside FILE instead
};

// A text of the rule file for people: converted when it can be, otherwise
// with every byte above 0x7f as \xNN so that nothing is lost or garbled.
std::string forDisplay(const std::string& text, unsigned from, unsigned to)
{
    std::string converted;
    if (convertCodepage(text, from, to, converted))
        return converted;
    static const char digits[] = "0123456789abcdef";
    std::string escaped;
    // unsigned char matters: where char is signed, 0xDF would be negative and pass the test below.
    // As it is, 0xDF gives digits 13 and 15, so \xdf, while a trail byte under 0x80 prints as its
    // ASCII character.
    for (unsigned char c : text) {
        if (c < 0x80) {
            escaped += static_cast<char>(c);
        } else {
            escaped += "\\x";
            escaped += digits[c >> 4];
            escaped += digits[c & 15];
        }
    }
    return escaped;
}

// A text of the command line in the rule file's code page.
bool fromArgument(const std::string& text, const Options& options, const char* option, std::string& out,
                  std::ostream& err)
{
    if (convertCodepage(text, options.argumentCodepage, options.codepage, out))
        return true;
    err << "orva-rules: " << option << ": the text cannot be written in code page " << options.codepage << "\n";
    return false;
}

void reportNotAFile(const RuleFileShown& file, const Options& options, std::ostream& err)
{
    if (file.m_notAFile)
        err << "orva-rules: " << options.file << ": not a file\n";
}

// A value other than the two tested here reads as black-list mode; printModel prints the number
// beside the words, so an unexpected value stays visible.
std::string blockTypeMeaning(int type)
{
    if (type == kBlockingOffMode)
        return "blocking off";
    if (type == kWhiteListMode)
        return "white-list mode";
    return "black-list mode";
}

// show without --json: one line a field, a list's entries indented.
void printModel(const OrvaAdDataModel& model, const TextDisplay& display, std::ostream& out)
{
    auto quoted = [&](const std::string& text) { return "\"" + display(text) + "\""; };
    auto list = [&](const char* name, const std::vector<std::string>& texts) {
        out << name << " (" << texts.size() << ")\n";
        for (const std::string& text : texts)
            out << "  " << quoted(text) << "\n";
    };
    out << "blockType: " << model.getBlockType() << " (" << blockTypeMeaning(model.getBlockType()) << ")\n";
    out << "adBlockVersion: " << quoted(model.getAdBlockVersion()) << "\n";
    out << "adSuspectVersion: " << quoted(model.getAdSuspectVersion()) << "\n";
    list("suspectedRules", model.getSuspectedList());
    list("whiteList", model.getAdWhiteList());
    list("clientBlackList", model.getClientBlackList());
    list("clientWhiteList", model.getClientWhiteList());
    const OrvaAdDataList rules = model.getAdDataList();
    out << "folderRules (" << rules.size() << ")\n";
    for (const auto& rule : rules) {
        out << "  " << quoted(rule.first) << ": type " << rule.second.m_type
            << (rule.second.m_type == 1 ? " (every program in it)" : "") << ", folder "
            << quoted(rule.second.m_folderName) << ", processNames [";
        // The separator goes before every name but the first, so two names print as "a.exe",
        // "b.exe" and an empty list as [].
        for (size_t i = 0; i < rule.second.m_processNames.size(); ++i)
            out << (i ? ", " : "") << quoted(rule.second.m_processNames[i]);
        out << "]\n";
    }
}

// Builds up to three parts, joined with colons: the status name, the field where a partial reading
// stopped, and the reason if there is one. show, check and explain's note all use it, so they word
// a status alike.
std::string statusLine(const RuleFileShown& file)
{
    std::string line = ruleFileStatusName(file.m_report.m_status);
    if (file.m_report.m_status == RuleFileStatus::Partial)
        line += ": reading stopped in " + stoppedInField(file);
    const std::string reason = refusalReason(file);
    if (!reason.empty())
        line += ": " + reason;
    return line;
}

// The JSON form needs the texts to convert exactly and returns 2 otherwise; the text form goes
// through forDisplay, which escapes what does not convert, so it can still show a file read with
// the wrong --codepage.
int runShow(const Options& options, std::ostream& out, std::ostream& err)
{
    const RuleFileShown file = showRuleFile(options.file);
    if (options.json) {
        reportNotAFile(file, options, err);
        try {
            // The whole object is built before the first byte is written, so a RuleJsonError
            // leaves nothing half printed in out.
            out << ruleFileToJson(file, options.codepage).dump(2) << "\n";
        } catch (const RuleJsonError& e) {
            err << "orva-rules: " << options.file << ": " << e.what() << "\n";
            return 2;
        }
        return statusExitCode(file);
    }
    const TextDisplay display = [&](const std::string& text) {
        return forDisplay(text, options.codepage, options.outputCodepage);
    };
    out << "status: " << statusLine(file) << "\n";
    if (file.hasModel())
        printModel(*file.m_model, display, out);
    return statusExitCode(file);
}

int runCheck(const Options& options, std::ostream& out, std::ostream& err)
{
    const RuleFileShown file = showRuleFile(options.file);
    out << options.file << ": " << statusLine(file);
    if (file.hasModel())
        out << " (" << ruleCountsText(*file.m_model) << ")";
    out << "\n";
    return statusExitCode(file);
}

bool readAll(std::istream& in, std::string& text)
{
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Nothing is written until the input has been read, parsed and converted in full: each failure
// before save returns with FILE untouched. Warnings are printed but do not stop the import.
int runImport(const Options& options, std::istream& in, std::ostream& err)
{
    std::string text;
    const std::string source = options.jsonFile.empty() ? "standard input" : options.jsonFile;
    const bool read = options.jsonFile.empty() ? readAll(in, text) : readFileBytes(options.jsonFile, text);
    if (!read) {
        err << "orva-rules: " << source << ": cannot be read\n";
        return kExitBadInput;
    }
    // The store's own model and save: a temporary file beside FILE replaces
    // it once it is whole, and only after the whole input was taken.
    OrvaAdDataUtil store;
    store.setDataFile(options.file);
    std::vector<std::string> warnings;
    try {
        modelFromJson(json::parse(text), options.codepage, *store.getModel(), warnings);
    } catch (const json::parse_error& e) {
        err << "orva-rules: " << source << ": not JSON: " << e.what() << "\n";
        return kExitBadInput;
    } catch (const RuleJsonError& e) {
        err << "orva-rules: " << source << ": " << e.what() << "\n";
        return kExitBadInput;
    }
    for (const std::string& warning : warnings)
        err << "orva-rules: warning: " << warning << "\n";

    // The error_code overload does not throw: a FILE that does not exist yet is simply not a
    // folder, and the import goes on to save.
    std::error_code error;
    if (std::filesystem::is_directory(options.file, error)) {
        err << "orva-rules: " << options.file << ": is a folder\n";
        return kExitCannotWrite;
    }
    const RuleSaveReport saved = store.save();
    if (saved.m_status == RuleSaveStatus::Failed) {
        const std::string reason =
            saved.m_error != 0 ? std::system_category().message(static_cast<int>(saved.m_error)) : saved.m_detail;
        err << "orva-rules: " << options.file << ": cannot be written: " << reason << "\n";
        return kExitCannotWrite;
    }
    if (saved.m_status == RuleSaveStatus::WrittenInPlace)
        err << "orva-rules: note: " << options.file << " is held open by another program; it was overwritten in "
            << "place\n";
    return 0;
}

// Standard input's paths, one a line, in the command line's encoding: a
// line end may be CR LF, a UTF-8 byte order mark before the first is
// dropped, and empty lines are skipped.
std::vector<std::string> pathLines(std::istream& in)
{
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        // lines.empty() stands for "no path kept so far". compare looks at no more bytes than the
        // line has, so a line shorter than three needs no test of its own.
        if (lines.empty() && line.compare(0, 3, "\xef\xbb\xbf") == 0)
            line.erase(0, 3);
        // getline takes off the LF only. The CR must go before the empty test, or a blank line
        // ending in CR LF would count as a path.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            lines.push_back(line);
    }
    return lines;
}

// The single path's explanation, one field a line, as before the table.
void printOneExplanation(const Explanation& explanation, const TextDisplay& display, std::ostream& out)
{
    out << "verdict: " << verdictWord(explanation.m_judgement.m_verdict) << "\n";
    out << "reason: " << explainReason(explanation, display) << "\n";
    // Fields without a value are left out: no rule line for an empty text and no code line for
    // code 0. The window line depends on m_windowAsked alone and is printed even when nothing
    // matched.
    const std::string rule = explainRule(explanation, display);
    if (!rule.empty())
        out << "rule: " << rule << "\n";
    // The code the library's reason and audit events give for the program.
    const BlockReason reason = explainBlockReason(explanation);
    if (reason.m_code != 0)
        out << "code: " << reason.m_code << " (" << blockReasonName(reason.m_code) << ")\n";
    if (explanation.m_windowAsked) {
        const std::string window = explainWindow(explanation, display);
        out << "window: " << (window.empty() ? "no suspected-window rule or browser keyword matches" : window)
            << "\n";
    }
}

// Collects the paths, judges each against one reading of the rule file and prints them together at
// the end. A --title, --class or path argument that cannot be converted thus returns before
// anything reaches out.
int runExplain(const Options& options, std::istream& in, std::ostream& out, std::ostream& err)
{
    const RuleFileShown file = showRuleFile(options.file);
    if (file.m_notAFile) {
        reportNotAFile(file, options, err);
        return 2;
    }
    if (file.m_report.m_status != RuleFileStatus::Complete)
        err << "orva-rules: note: " << options.file << " is " << statusLine(file)
            << (file.hasModel() ? "; judging with the part that was read" : "; the library then starts without rules")
            << "\n";

    std::string title, className;
    // An option that was not given arrives here as an empty text; titleGiven and classGiven, not
    // the text, decide below whether it is tested.
    if (!fromArgument(options.title, options, "--title", title, err) ||
        !fromArgument(options.className, options, "--class", className, err))
        return kExitUsage;
    struct Given {
        std::string text;
        bool fromArguments;
    };
    std::vector<Given> given;
    for (const std::string& path : options.paths)
        given.push_back({path, true});
    if (options.pathsFromInput)
        for (const std::string& line : pathLines(in))
            given.push_back({line, false});

    // JSON is always UTF-8, so it overrides the caller's output code page. This must be settled
    // before display, which captures it.
    const unsigned outputCodepage = options.json ? kUtf8Codepage : options.outputCodepage;
    const TextDisplay display = [&](const std::string& text) {
        return forDisplay(text, options.codepage, outputCodepage);
    };
    // The path is split and the rules found by the characters of the file's
    // code page, as the library does on a machine of that code page.
    const CodePageBytes& bytes = systemCodePageBytes(options.codepage);
    std::vector<ExplainedPath> paths;
    for (const Given& g : given) {
        ExplainedPath path;
        std::string converted;
        if (g.fromArguments) {
            // A command line that names what no machine of the code page can
            // hold is a usage error, as for --title.
            if (!fromArgument(g.text, options, "--path", converted, err))
                return kExitUsage;
            path.m_judged = true;
        } else {
            // A line of standard input that cannot be converted stays in the list unjudged, so
            // that one bad line does not stop the others.
            path.m_judged = convertCodepage(g.text, options.argumentCodepage, options.codepage, converted);
        }
        // converted can be relied on only when the conversion worked; otherwise the line is shown
        // from the encoding it came in.
        path.m_shown = path.m_judged ? display(converted) : forDisplay(g.text, options.argumentCodepage, outputCodepage);
        if (path.m_judged)
            path.m_explanation = explainProcess(*file.m_model, converted, options.titleGiven ? &title : nullptr,
                                                options.classGiven ? &className : nullptr, bytes);
        paths.push_back(path);
    }
    if (paths.empty()) {
        err << "orva-rules: explain: no path given (PATH, --path, or --stdin with one path a line)\n";
        return kExitUsage;
    }

    if (options.json) {
        // The file's name came from the command line, so unlike the rule texts it is converted
        // from argumentCodepage.
        const std::string fileShown = forDisplay(options.file, options.argumentCodepage, kUtf8Codepage);
        out << explainJson(paths, fileShown, ruleFileStatusName(file.m_report.m_status), options.codepage, display)
                   .dump(2)
            << "\n";
    } else if (paths.size() == 1 && paths[0].m_judged) {
        // One judged path gets the form with a field a line. A single line that could not be
        // judged has no explanation to print and goes to the table.
        printOneExplanation(paths[0].m_explanation, display, out);
    } else {
        printExplainTable(paths, options.titleGiven || options.classGiven, options.codepage, display, out);
    }
    return explainExitStatus(paths);
}

// CLI11 wants C strings with the program's name first.
void parseArgs(CLI::App& app, const std::vector<std::string>& args)
{
    // CLI11 skips the first entry as the program's name. The pointers refer into args, which
    // outlives the call to parse.
    std::vector<const char*> argv{"orva-rules"};
    for (const std::string& arg : args)
        argv.push_back(arg.c_str());
    app.parse(static_cast<int>(argv.size()), argv.data());
}

} // namespace

int runOrvaRules(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
                 unsigned argumentCodepage, unsigned outputCodepage)
{
    Options options;
    options.argumentCodepage = argumentCodepage;
    options.outputCodepage = outputCodepage;

    CLI::App app("Reads, checks, explains and writes OrvaAdBlock rule files (OrvaAdData.db).", "orva-rules");
    app.require_subcommand(1);
    // Set before the commands are added, because a CLI11 subcommand takes this setting from its
    // parent when it is created.
    app.fallthrough();
    app.set_version_flag("--version", std::string("orva-rules ") + ORVA_VERSION_TEXT);
    // Before or after the command; each command's help lists it.
    auto addCodepage = [&](CLI::App* command) {
        // The lower bound keeps out 0, which for Windows means the current ANSI code page rather
        // than a named one.
        command->add_option("--codepage", options.codepage, kCodepageHelp)->check(CLI::Range(1u, 65535u));
    };
    addCodepage(&app);
    app.footer("Exit status: show and check 0 complete, 1 partial, 2 refused, missing or unreadable; "
               "import 65 for input that cannot become a rule file, 73 when FILE cannot be written; "
               "explain 0 when no path is blocked, 1 when one is, 2 when FILE is not a file, 65 when a path of "
               "standard input cannot be judged; "
               "64 for a usage error in every command.");

    CLI::App* show = app.add_subcommand("show", "Print the file's reading status and its whole model.");
    show->add_option("FILE", options.file, "the rule file")->required();
    show->add_flag("--json", options.json, "one JSON object (UTF-8) instead of text");

    CLI::App* import = app.add_subcommand(
        "import", "Write FILE from a JSON object as show --json prints it, with the library's own writer.");
    import->add_option("FILE", options.file, "the rule file to write")->required();
    import->add_option("--json-file", options.jsonFile, "read the JSON from this file, not standard input");

    CLI::App* explain = app.add_subcommand(
        "explain", "What the library would decide for a program with that image path (as one that shows "
                   "windows), and which rule decides.");
    explain->add_option("FILE", options.file, "the rule file")->required();
    // Kept apart from options.paths, since two options bound to one vector would each replace its
    // contents; the two are joined after parsing.
    std::vector<std::string> pathOptions;
    explain->add_option("PATH", options.paths, "programs' full image paths");
    explain->add_option("--path", pathOptions, "a program's full image path (may be given many times)");
    explain->add_flag("--stdin", options.pathsFromInput,
                      "also read paths from standard input, one a line (UTF-8, as the command line)");
    CLI::Option* title = explain->add_option("--title", options.title, "a window title to test");
    CLI::Option* className = explain->add_option("--class", options.className, "a window class name to test");
    explain->add_flag("--json", options.json, "one JSON object (UTF-8) instead of text");

    CLI::App* check = app.add_subcommand("check", "Exit status as for show, and a one-line summary.");
    check->add_option("FILE", options.file, "the rule file")->required();

    for (CLI::App* command : {show, import, explain, check})
        addCodepage(command);
    // Only show and check get this option, so it never redirects the FILE that import writes or
    // explain judges by.
    for (CLI::App* command : {show, check})
        command
            ->add_option("--damaged", options.damagedAge,
                         "read the copy of a damaged rule file that the library kept beside FILE instead: 0 the "
                         "newest (FILE.damaged), 1 the one before it (FILE.damaged.1), up to " +
                             std::to_string(kDamagedCopies - 1))
            ->check(CLI::Range(0, kDamagedCopies - 1));

    // CLI::Success derives from CLI::ParseError, so it must be caught first, or --help and
    // --version would end as usage errors.
    try {
        parseArgs(app, args);
    } catch (const CLI::Success& e) { // --help
        return app.exit(e, out, err);
    } catch (const CLI::ParseError& e) {
        // CLI11 prints the message, but its own exit code is dropped in favour of one status for
        // every usage error.
        app.exit(e, out, err);
        return kExitUsage;
    }
    options.paths.insert(options.paths.end(), pathOptions.begin(), pathOptions.end());
    // count tells an option given with an empty text from one not given at all.
    options.titleGiven = title->count() > 0;
    // -1 cannot come from the command line, because the option accepts only 0 and up; it means
    // FILE itself. With 1 the path becomes that of FILE.damaged.1, and the run functions see only
    // the changed path.
    if (options.damagedAge >= 0)
        options.file = damagedFileOf(options.file, options.damagedAge);
    options.classGiven = className->count() > 0;

    if (show->parsed())
        return runShow(options, out, err);
    if (import->parsed())
        return runImport(options, in, err);
    if (explain->parsed())
        return runExplain(options, in, out, err);
    return runCheck(options, out, err);
}
