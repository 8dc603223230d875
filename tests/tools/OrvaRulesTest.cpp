// orva-rules over real rule files: the reading status of each kind of file,
// show --json and import giving back the same bytes, explain for each
// verdict and each kind of rule, and input that must leave FILE untouched.
#include "Codepage.h"
#include "Commands.h"

#include "store/OrvaAdDataModel.h"
#include "store/OrvaAdDataUtil.h"
#include "policy/ProcessRules.h"
#include "store/RuleFile.h"
#include "util/DurableFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <sstream>

using ::testing::HasSubstr;
using ::testing::Not;
using nlohmann::json;

namespace fs = std::filesystem;

namespace {

// What one call of the tool leaves behind. The two streams are kept apart because the tests tell a
// result on out from a warning or refusal on err. The -1 stands only until run has stored the real
// exit status.
struct Result {
    int code = -1;
    std::string out;
    std::string err;
};

// Calls the tool's entry point inside the test process, with string streams for its input and
// output, so no program is started and no console is involved. Both code page arguments are UTF-8,
// so arguments and expected output can be written as UTF-8 literals on any machine. Without an
// input argument, a command that reads standard input meets its end at once.
Result run(const std::vector<std::string>& args, const std::string& input = std::string())
{
    std::istringstream in(input);
    std::ostringstream out, err;
    Result result;
    result.code = runOrvaRules(args, in, out, err, kUtf8Codepage, kUtf8Codepage);
    result.out = out.str();
    result.err = err.str();
    return result;
}

// The one result of explain --json on a single path.
json onlyResult(const Result& result)
{
    // Parsing throws when the output is not JSON, which ends the calling test as failed. So this
    // suits only a run with --json, and a single path: with more, the count below fails although
    // the first result is still returned.
    const json object = json::parse(result.out);
    EXPECT_EQ(object["formatVersion"], 1);
    EXPECT_EQ(object["results"].size(), 1u) << result.out;
    return object["results"][0];
}

// The check is an EXPECT because gtest's ASSERT macros return without a value and cannot stand in
// a function that returns a string. After a failed read the caller therefore goes on with whatever
// bytes holds, and the path in the message tells which file was at fault.
std::string readBytes(const std::string& path)
{
    std::string bytes;
    EXPECT_TRUE(readFileBytes(path, bytes)) << path;
    return bytes;
}

// The build supplies the folder as a macro, so the tests do not depend on the working directory.
// The bytes come back unchanged, line ends included, since several tests compare or cut them byte
// for byte.
std::string example(const char* name)
{
    return readBytes(std::string(ORVA_RULES_EXAMPLES) + "/" + name);
}

// Written by the library's save under Wine (the Windows suite checks that it
// still writes exactly these bytes): texts in code page 936, spaces,
// backslashes, every list filled.
std::string wineWritten()
{
    return readBytes(std::string(ORVA_RULES_DATA) + "/wine-written.db");
}

// "广告" and "广告商" in UTF-8.
const std::string kAdUtf8 = "\xe5\xb9\xbf\xe5\x91\x8a";
// Must stay below kAdUtf8: these are objects built at start-up, and within one source file that
// happens in the order of their definitions. Placed above it, this would be built from a string
// that does not exist yet.
const std::string kAdVendorUtf8 = kAdUtf8 + "\xe5\x95\x86";

// A private folder for the files of one test.
class OrvaRulesTest : public ::testing::Test {
protected:
    // Gives each test an empty folder before its body runs. The tests reuse names such as rules.db
    // freely and some list the whole folder, so a file left over from elsewhere would change their
    // outcome.
    void SetUp() override
    {
        // Static, so it counts across all tests of the process and no two of them get the same
        // folder name, even if they draw the same random number.
        static std::atomic<int> counter{0};
        m_dir = fs::temp_directory_path() /
                ("orva-rules-tool-" + std::to_string(counter++) + "-" + std::to_string(std::rand()));
        // A name can come up again in a later run, for instance when an earlier one was stopped
        // before TearDown. Removing the old folder first keeps its files out of this test.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Only forms the path. Nothing is created, so the same call also names files that are meant to
    // be absent.
    std::string file(const std::string& name) const { return (m_dir / name).string(); }

    // Writes the bytes as the named file, replacing one already there, and returns the path so
    // that the call can stand directly in an argument list. A return value of 0 from the writer
    // means success.
    std::string put(const std::string& name, const std::string& bytes) const
    {
        EXPECT_EQ(writeFileDurably(file(name), bytes), 0u);
        return file(name);
    }

    // Lists subfolders as well as files, so a temporary file left beside a target shows up in the
    // comparison.
    std::vector<std::string> folderEntries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_dir))
            names.push_back(entry.path().filename().string());
        // A directory iterator gives no fixed order. Sorting makes the list comparable with a
        // literal one, which must itself be written in sorted order.
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path m_dir;
};

// Runs each file through show --json, show and check, which must agree on the exit status: 0 for a
// complete file, 1 for one read in part, 2 when no model comes of it, whether the file is refused
// or missing.
TEST_F(OrvaRulesTest, ShowAndCheckEachKindOfFile)
{
    // The damaged variants are cut from this text at markers found by search, so they depend on
    // the example's wording. If a marker vanished from the example, find would give npos, substr
    // would keep the whole file, and the case would fail by reading as complete.
    const std::string ex2 = example("example2");
    struct Case {
        const char* what;
        std::string bytes; // empty: no file at all
        int code;
        const char* status;
        // Null where the status says everything. Otherwise it is the member at which reading
        // stopped, for a partial file, or the ground of a refusal; which of the two follows from
        // status.
        const char* detail; // stoppedIn or reason
    } cases[] = {
        {"worked example 1", example("example1"), 0, "complete", nullptr},
        {"worked example 2", ex2, 0, "complete", nullptr},
        {"written by the library under Wine", wineWritten(), 0, "complete", nullptr},
        {"cut in the client black list", ex2.substr(0, ex2.find("0 0 1 0 14")), 1, "partial", "clientBlackList"},
        {"cut in a folder rule", ex2.substr(0, ex2.find("x.exe")), 1, "partial", "folderRules"},
        {"cut in the blocking mode", ex2.substr(0, ex2.size() - 3), 1, "partial", "blockType"},
        {"newer library version", "22 serialization::archive 19 0 1 0" + ex2.substr(ex2.find("\r\n")), 2,
         "refused", "library version"},
        {"not an archive", "hello\r\n", 2, "refused", "header"},
        {"damaged preamble", "22 serialization::archive 18 0 0 0" + ex2.substr(ex2.find("\r\n")), 2, "refused",
         "preamble"},
        {"missing", "", 2, "missing", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case with bytes overwrites the same rules.db, while absent.db is not written by
        // any of them, so the missing case stays missing wherever it stands in the table.
        const std::string path = c.bytes.empty() ? file("absent.db") : put("rules.db", c.bytes);

        const Result shown = run({"show", path, "--json"});
        EXPECT_EQ(shown.code, c.code);
        const json object = json::parse(shown.out);
        EXPECT_EQ(object["status"], c.status);
        const bool partial = std::string(c.status) == "partial";
        const bool refused = std::string(c.status) == "refused";
        // The two members exclude each other: stoppedIn belongs to a partial file and reason to a
        // refused one. Testing both in each case also shows that a complete or missing file has
        // neither.
        EXPECT_EQ(object.contains("stoppedIn"), partial);
        EXPECT_EQ(object.contains("reason"), refused);
        if (c.detail) {
            EXPECT_EQ(object[partial ? "stoppedIn" : "reason"], c.detail);
        }
        // A file that gives no model shows none.
        EXPECT_EQ(object.contains("folderRules"), c.code < 2);

        const Result text = run({"show", path});
        EXPECT_EQ(text.code, c.code);
        EXPECT_THAT(text.out, HasSubstr(std::string("status: ") + c.status));

        const Result checked = run({"check", path});
        EXPECT_EQ(checked.code, c.code);
        // Counting line ends pins check to exactly one line per file, which scripts can rely on.
        // show has no such limit.
        EXPECT_EQ(std::count(checked.out.begin(), checked.out.end(), '\n'), 1) << checked.out;
        EXPECT_THAT(checked.out, HasSubstr(std::string(": ") + c.status));
        if (c.detail) {
            EXPECT_THAT(checked.out, HasSubstr(c.detail));
        }
    }
}

TEST_F(OrvaRulesTest, ShowGivesTheWholeModel)
{
    // The comparison is between parsed values, so spacing and member order do not matter here, but
    // a member too many or too few fails it. Order is tested separately on the raw text.
    const Result example2 = run({"show", put("ex2.db", example("example2")), "--json"});
    EXPECT_EQ(json::parse(example2.out), json::parse(R"({
        "status": "complete", "blockType": 0, "adBlockVersion": "1.0", "adSuspectVersion": "",
        "suspectedRules": ["Ad Window"], "whiteList": ["a.exe"], "clientBlackList": [],
        "clientWhiteList": ["c:\\tools\\t.exe"],
        "folderRules": [{"key": "abc", "type": 1, "folder": "abc", "processNames": []},
                        {"key": "def", "type": 0, "folder": "def", "processNames": ["x.exe", "y.exe"]}]})"));
    // Members in the order of the documented form, not sorted.
    EXPECT_LT(example2.out.find("\"status\""), example2.out.find("\"blockType\""));
    // Alphabetical order would satisfy this line too. The check before it is the one that a sorted
    // dump fails, because \"blockType\" sorts ahead of \"status\".
    EXPECT_LT(example2.out.find("\"clientWhiteList\""), example2.out.find("\"folderRules\""));

    // Code page 936 in the file, UTF-8 in the JSON.
    const json wine = json::parse(run({"show", put("wine.db", wineWritten()), "--json"}).out);
    // The file holds these texts as code page 936 bytes, so equality with the UTF-8 constants
    // shows that they were converted and not passed through.
    EXPECT_EQ(wine["suspectedRules"], json::parse("[\"" + kAdUtf8 + "\", \"Ad Window\"]"));
    EXPECT_EQ(wine["folderRules"][1]["key"], kAdVendorUtf8);
    EXPECT_EQ(wine["clientBlackList"][0], "c:\\program files\\toolbar\\toolbar.exe");

    // A cut file shows what the library keeps: the members before the
    // damage, the initial values after it.
    const std::string ex2 = example("example2");
    // The cut falls at the client black list. Folder rules and suspected rules come earlier in the
    // file and survive; the versions and the mode come later and are lost.
    const json cut = json::parse(run({"show", put("cut.db", ex2.substr(0, ex2.find("0 0 1 0 14"))), "--json"}).out);
    EXPECT_EQ(cut["suspectedRules"], json::parse(R"(["Ad Window"])"));
    EXPECT_EQ(cut["folderRules"].size(), 2u);
    // The whole example has \"1.0\" here and 0 for the mode, so the empty string and -1 can only
    // be the model's initial values. With -1 blocking is off, which is how a file cut before its
    // mode behaves.
    EXPECT_EQ(cut["adBlockVersion"], "");
    EXPECT_EQ(cut["blockType"], -1);
}

// Holds show --json and import to being exact inverses on files the library writes: any loss in
// escaping, in code page conversion, in list order or in number form would change a byte. All
// cases reuse the same four file names, which is why the folder listing at the end does not grow
// with the table.
TEST_F(OrvaRulesTest, ShowJsonThenImportGivesBackTheSameBytes)
{
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"worked example 1", example("example1")},
        {"worked example 2", example("example2")},
        {"written by the library under Wine", wineWritten()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Result shown = run({"show", put("in.db", c.bytes), "--json"});
        ASSERT_EQ(shown.code, 0);

        const Result fromStdin = run({"import", file("stdin.db")}, shown.out);
        EXPECT_EQ(fromStdin.code, 0) << fromStdin.err;
        // No warnings are expected, because entries of a saved file are already in the form the
        // store keeps, without capitals to fold or repeats to drop. A warning here would mean that
        // import changes what show gave it.
        EXPECT_EQ(fromStdin.err, "");
        EXPECT_EQ(readBytes(file("stdin.db")), c.bytes);

        // The same JSON by the other way in: --json-file must give the same result as standard
        // input. No input is passed to this run, so reading the wrong source would fail as empty
        // JSON.
        put("rules.json", shown.out);
        const Result fromFile = run({"import", file("file.db"), "--json-file", file("rules.json")});
        EXPECT_EQ(fromFile.code, 0) << fromFile.err;
        EXPECT_EQ(readBytes(file("file.db")), c.bytes);
    }
    // Nothing but the written files: no temporary file is left behind.
    EXPECT_EQ(folderEntries(), (std::vector<std::string>{"file.db", "in.db", "rules.json", "stdin.db"}));
}

// Import replaces and does not merge. The target starts as example 2 with folder rules, suspected
// rules and a version, and none of these may survive JSON that names only two members.
TEST_F(OrvaRulesTest, ImportReplacesAnExistingFileAndFillsAbsentMembers)
{
    const std::string target = put("rules.db", example("example2"));
    const Result imported = run({"import", target}, R"({"blockType": 1, "whiteList": ["a.exe"]})");
    ASSERT_EQ(imported.code, 0) << imported.err;
    // A fresh model with just the two given members, so every other member has its initial value.
    // Comparing the encoded bytes covers all members at once, also ones added to the model later.
    OrvaAdDataModel expected;
    expected.setBlockType(1);
    expected.insertAdWhiteData("a.exe");
    EXPECT_EQ(readBytes(target), encodeRuleFile(expected));
}

TEST_F(OrvaRulesTest, ImportWarnsOfEntriesTheStoreLeavesOutOrFolds)
{
    // Entries are folded first and compared afterwards. From \"A.exe\", \"a.exe\", \"a.exe\" and
    // \"\" the first becomes a.exe and stays, the next two repeat it, and the last is empty, so
    // one entry remains. None of this is an error: the exit status is 0 and each change is
    // reported by its index in the input.
    const Result imported = run({"import", file("rules.db")}, R"({
        "whiteList": ["A.exe", "a.exe", "a.exe", ""],
        "clientWhiteList": ["C:\\Tools\\T.exe"],
        "folderRules": [{"key": "abc", "type": 0, "folder": "other", "processNames": ["x.exe", "x.exe"]}]})");
    ASSERT_EQ(imported.code, 0) << imported.err;
    EXPECT_THAT(imported.err, HasSubstr("whiteList[0]: stored in lower case"));
    // Folded, the first entry is the second's twin.
    EXPECT_THAT(imported.err, HasSubstr("whiteList[1]: a repeated entry is left out"));
    EXPECT_THAT(imported.err, HasSubstr("whiteList[2]: a repeated entry is left out"));
    EXPECT_THAT(imported.err, HasSubstr("whiteList[3]: an empty entry is left out"));
    EXPECT_THAT(imported.err, HasSubstr("clientWhiteList[0]: stored in lower case"));
    EXPECT_THAT(imported.err, HasSubstr("folderRules[0].folder: the folder name is always the key"));
    EXPECT_THAT(imported.err, HasSubstr("folderRules[0].processNames[1]: a repeated entry"));

    // Reads the written file back, since the warnings alone would not prove what was stored. The
    // folder given as \"other\" has become the key, \"abc\".
    const json shown = json::parse(run({"show", file("rules.db"), "--json"}).out);
    EXPECT_EQ(shown["whiteList"], json::parse(R"(["a.exe"])"));
    EXPECT_EQ(shown["folderRules"][0]["folder"], "abc");
    EXPECT_EQ(shown["folderRules"][0]["processNames"], json::parse(R"(["x.exe"])"));
}

// A file made by import behaves as one the host made through the library's
// inserts, which lower-case every name, folder and path they are given
// (and neither the suspected-window rules nor the versions).
TEST_F(OrvaRulesTest, ImportStoresEntriesAsTheHostsInsertsDo)
{
    const Result imported = run({"import", file("rules.db")}, R"({
        "blockType": 0, "adBlockVersion": "V1", "suspectedRules": ["Special Offer"],
        "whiteList": ["Helper.EXE"],
        "clientBlackList": ["D:\\Tools\\Game.exe"],
        "clientWhiteList": ["C:\\Program Files\\Classroom\\Client.exe"],
        "folderRules": [{"key": "Games", "type": 0, "folder": "Games", "processNames": ["Popup.EXE"]}]})");
    ASSERT_EQ(imported.code, 0) << imported.err;
    for (const char* field : {"whiteList[0]", "clientBlackList[0]", "clientWhiteList[0]", "folderRules[0].key",
                              "folderRules[0].processNames[0]"})
        EXPECT_THAT(imported.err, HasSubstr(std::string(field) + ": stored in lower case")) << field;
    // Suspected rules keep their capitals, as the host's setter leaves them, so there is nothing
    // to warn of. Folding them would also break the byte comparison below.
    EXPECT_THAT(imported.err, Not(HasSubstr("suspectedRules")));
    // The folder is written exactly like its key, so it gets no warning of its own although the
    // key is lower-cased.
    EXPECT_THAT(imported.err, Not(HasSubstr("folderRules[0].folder")));

    // The names are given in lower case here, so that the expected bytes do not rest on the
    // inserts folding them. The suspected rule and the version keep their capitals on both sides.
    OrvaAdDataModel host; // as the engine's inserts store the same entries
    host.setBlockType(0);
    host.setAdBlockVersion("V1");
    host.setSuspectedRules({"Special Offer"});
    host.insertAdWhiteData("helper.exe");
    host.insertClientAdData("d:\\tools\\game.exe");
    host.insertClientAdWhiteData("c:\\program files\\classroom\\client.exe");
    host.insertAdData(0, "games", "");
    host.insertAdData(0, "games", "popup.exe");
    EXPECT_EQ(readBytes(file("rules.db")), encodeRuleFile(host));

    // A path typed with capitals finds the entry that import folded. The search runs over raw JSON
    // text, where a backslash is written twice, so each one takes four in this literal.
    const Result explained = run({"explain", file("rules.db"), "--path", "D:\\Tools\\Game.exe", "--json"});
    EXPECT_THAT(explained.out, HasSubstr("\"clientBlackList: d:\\\\tools\\\\game.exe\""));
}

// Each case breaks one thing, and the message must lead to it by name and index counted from 0: in
// [\"a\", null] the fault is at [1]. Names are matched with letter case, so whitelist is unknown
// although whiteList exists. 4294967296 is 2 to the power 32, one more than 32 bits can hold. The
// emoji is valid JSON and fails only at conversion, while the lone byte C3 already fails in
// parsing.
TEST_F(OrvaRulesTest, BadImportNamesTheFieldAndLeavesFileUntouched)
{
    struct Case {
        const char* what;
        std::string json;
        const char* message;
    } cases[] = {
        {"not JSON", "{\"blockType\": 0,", "not JSON"},
        {"empty input", "", "not JSON"},
        {"not an object", "[1, 2]", "expected a JSON object, got a list"},
        {"mode as a string", R"({"blockType": "0"})", "blockType: expected an integer, got a string"},
        {"mode as a fraction", R"({"blockType": 1.5})", "blockType: expected an integer, got a number"},
        {"mode out of range", R"({"blockType": 4294967296})", "blockType: the integer is out of range"},
        {"version as a number", R"({"adBlockVersion": 1})", "adBlockVersion: expected a string, got an integer"},
        {"list as a string", R"({"whiteList": "a.exe"})", "whiteList: expected a list of strings, got a string"},
        {"entry of a list", R"({"clientBlackList": ["a", null]})", "clientBlackList[1]: expected a string, got null"},
        {"unknown member", R"({"whitelist": []})", "whitelist: unknown field"},
        {"folder rule not an object", R"({"folderRules": ["abc"]})", "folderRules[0]: expected an object"},
        {"folder rule without key", R"({"folderRules": [{"type": 1}]})", "folderRules[0].key: missing"},
        {"folder rule type", R"({"folderRules": [{"key": "abc", "type": true}]})",
         "folderRules[0].type: expected an integer, got true or false"},
        {"process name", R"({"folderRules": [{"key": "a"}, {"key": "b", "processNames": [7]}]})",
         "folderRules[1].processNames[0]: expected a string"},
        {"unknown member of a folder rule", R"({"folderRules": [{"key": "a", "kind": 1}]})",
         "folderRules[0].kind: unknown field"},
        // An emoji has no form in code page 936.
        {"text outside the code page", "{\"suspectedRules\": [\"ok\", \"\xf0\x9f\x98\x80\"]}",
         "suspectedRules[1]: the text cannot be written in code page 936"},
        {"invalid UTF-8", "{\"adSuspectVersion\": \"\xc3\"}", "not JSON"},
    };
    const std::string before = example("example2");
    // One target serves all cases and is not rewritten between them, so a write by any case shows
    // at once, and in every later case too.
    const std::string target = put("rules.db", before);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Result imported = run({"import", target}, c.json);
        EXPECT_EQ(imported.code, kExitBadInput);
        EXPECT_THAT(imported.err, HasSubstr(c.message));
        EXPECT_EQ(readBytes(target), before);
    }
    // A refused import must not leave a temporary file beside the target either.
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"rules.db"});

    // An unreadable JSON file counts as bad input, like broken JSON, and not as a failure to
    // write; the message names the JSON file rather than the target.
    const Result noJsonFile = run({"import", target, "--json-file", file("absent.json")});
    EXPECT_EQ(noJsonFile.code, kExitBadInput);
    EXPECT_THAT(noJsonFile.err, HasSubstr("absent.json: cannot be read"));
    EXPECT_EQ(readBytes(target), before);
}

// Targets that cannot be replaced by a file. The JSON is a valid empty object, so writing is the
// only step that can fail, and this exit status stays distinct from the one for bad input.
TEST_F(OrvaRulesTest, ImportThatCannotWriteSaysSo)
{
    fs::create_directories(m_dir / "folder");
    struct Case {
        const char* what;
        std::string target;
    } cases[] = {
        {"a folder", file("folder")},
        {"in a missing folder", (m_dir / "absent" / "rules.db").string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Result imported = run({"import", c.target}, "{}");
        EXPECT_EQ(imported.code, kExitCannotWrite);
        EXPECT_THAT(imported.err, HasSubstr(c.target));
    }
    // The folder must neither be replaced by the rule file nor receive a temporary file inside it.
    EXPECT_TRUE(fs::is_directory(m_dir / "folder"));
    EXPECT_TRUE(fs::is_empty(m_dir / "folder"));
}

TEST_F(OrvaRulesTest, FilesThatAreNotThere)
{
    fs::create_directories(m_dir / "folder");
    for (const std::string command : {"show", "check", "explain"}) {
        SCOPED_TRACE(command);
        // explain also needs a path to judge. Without one it would stop with a usage error before
        // it looked at the file.
        std::vector<std::string> args{command, file("folder")};
        if (command == "explain")
            args.insert(args.end(), {"--path", "c:\\x\\y.exe"});
        const Result folder = run(args);
        EXPECT_EQ(folder.code, 2);
        // The streams are joined because this test asks only that the user is told, whichever
        // stream a command uses for it.
        EXPECT_THAT(folder.out + folder.err, HasSubstr("not a file"));
    }
    // The library starts without rules when its file is missing: off.
    const Result missing = run({"explain", file("absent.db"), "--path", "c:\\x\\y.exe", "--json"});
    // explain differs from show and check here, which give 2 for a missing file. It answers what
    // the library would do, and without rules that is to block nothing, hence 0; the missing file
    // is still mentioned on err.
    EXPECT_EQ(missing.code, 0);
    EXPECT_EQ(onlyResult(missing)["verdict"], "off");
    EXPECT_THAT(missing.err, HasSubstr("missing"));
}

// Rules with one entry of each kind, in black-list mode unless a case
// changes the mode.
std::string explainRules(int mode)
{
    // helper.exe is on the white list by name and on the client black list by path in two folders,
    // so the place alone decides between exempt and blocked. The empty suspected rule stands
    // second because it matches every title: put first, it would hide the one before it.
    OrvaAdDataModel model;
    model.insertAdData(1, "adware", "");
    model.insertAdData(0, "games", "popup.exe");
    model.insertAdWhiteData("helper.exe");
    model.insertClientAdData("d:\\bad\\tool.exe");
    model.insertClientAdData("d:\\bad\\helper.exe");
    model.insertClientAdData("c:\\windows\\bad\\helper.exe");
    model.insertClientAdWhiteData("c:\\program files\\classroom\\client.exe");
    model.setSuspectedRules({"Special Offer", ""});
    model.setBlockType(mode);
    return encodeRuleFile(model);
}

// The table fixes the order of the rules. A process in classroom\\bin\\games named popup.exe fits
// a folder rule, but it shares the classroom folder with a client white-list entry and is exempt
// first. Exemptions also come before white-list mode, as c:\\windows\\x.exe shows in mode 1. Only
// mode -1 puts an end to judging before any list is consulted.
TEST_F(OrvaRulesTest, ExplainEachVerdictAndRule)
{
    struct Case {
        const char* what;
        int mode;
        const char* path;
        const char* verdict;
        const char* rule;
        const char* reason;
    } cases[] = {
        {"blocking off", -1, "d:\\bad\\tool.exe", "off", "blockType: -1", "blocking is off"},
        {"white-listed name, even on the black list", 0, "C:\\Windows\\Bad\\Helper.EXE", "exempt",
         "whiteList: helper.exe", "\"helper.exe\" is on the white list, in a folder ordinary users cannot write"},
        {"white-listed name where anyone may write", 0, "D:\\Bad\\Helper.EXE", "blocked",
         "clientBlackList: d:\\bad\\helper.exe", "client black list"},
        {"built-in white folder", 0, "c:\\windows\\system32\\popup.exe", "exempt",
         "built-in white folder: system32", "\"system32\" is a built-in white folder, at its real place"},
        {"built-in white folder's name elsewhere", 0, "d:\\system32\\popup.exe", "undecided", "", ""},
        {"same software folder as a client white-list entry", 0, "c:\\program files\\classroom\\bin\\games\\popup.exe",
         "exempt", "clientWhiteList: c:\\program files\\classroom\\client.exe", "\"classroom\""},
        {"white-list mode", 1, "d:\\other\\x.exe", "blocked", "blockType: 1", "white-list mode"},
        {"white-list mode still exempts", 1, "c:\\windows\\x.exe", "exempt", "built-in white folder: windows", ""},
        {"folder rule of kind 1, any folder of the path", 0, "e:\\x\\adware\\sub\\a.exe", "blocked",
         "folderRules: adware", "type 1"},
        {"folder rule naming the process", 0, "e:\\Games\\Popup.exe", "blocked", "folderRules: games: popup.exe",
         "lists \"popup.exe\""},
        {"folder rule not naming it", 0, "e:\\games\\chess.exe", "undecided", "", "no rule matched"},
        {"client black list, exact folded path", 0, "D:\\Bad\\Tool.exe", "blocked",
         "clientBlackList: d:\\bad\\tool.exe", "client black list"},
        {"client black list, another spelling", 0, "d:\\\\bad\\tool.exe", "undecided", "", ""},
        {"any other mode is black-list mode", 7, "d:\\bad\\tool.exe", "blocked", "clientBlackList: d:\\bad\\tool.exe",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string rules = put("rules.db", explainRules(c.mode));
        const Result result = run({"explain", rules, "--path", c.path, "--json"});
        // Only blocked gives 1. Off, exempt and undecided all give 0, because in each of them the
        // program would be left running.
        ASSERT_EQ(result.code, std::string(c.verdict) == "blocked" ? 1 : 0) << result.err;
        const json object = onlyResult(result);
        EXPECT_EQ(object["verdict"], c.verdict);
        // The rule is compared whole, so \"\" demands that no rule is named. The reason is
        // searched for a part only, and there an empty string accepts any wording.
        EXPECT_EQ(object["rule"], c.rule);
        EXPECT_THAT(object["reason"].get<std::string>(), HasSubstr(c.reason));
        // Without --title or --class there is no window to judge, and the member is left out
        // rather than given as null.
        EXPECT_FALSE(object.contains("window"));

        const Result text = run({"explain", rules, "--path", c.path});
        EXPECT_THAT(text.out, HasSubstr(std::string("verdict: ") + c.verdict + "\n"));
    }
}

// Administrators test a whole list at once: paths as arguments, as --path
// options and one a line on standard input, one result each in that order,
// and an exit status that says whether any is blocked.
TEST_F(OrvaRulesTest, ExplainManyPaths)
{
    const std::string rules = put("rules.db", explainRules(0));
    // A byte order mark, both kinds of line end and a blank line: the mark must not become part of
    // the first path, nor the blank line a path of its own. The literal is split after the mark
    // because a hex escape takes in every hex digit that follows, and the c of the drive letter is
    // one.
    const std::string input = "\xef\xbb\xbf" "c:\\windows\\x.exe\r\n\r\ne:\\games\\popup.exe\n";
    const Result listed =
        run({"explain", rules, "D:\\Bad\\Tool.exe", "--path", "e:\\games\\chess.exe", "--stdin", "--json"}, input);
    EXPECT_EQ(listed.code, 1) << listed.err;
    const json object = json::parse(listed.out);
    EXPECT_EQ(object["formatVersion"], 1);
    EXPECT_EQ(object["status"], "complete");
    struct Expected {
        const char* path;
        const char* verdict;
        const char* rule;
    } expected[] = {
        {"D:\\Bad\\Tool.exe", "blocked", "clientBlackList: d:\\bad\\tool.exe"},
        {"e:\\games\\chess.exe", "undecided", ""},
        {"c:\\windows\\x.exe", "exempt", "built-in white folder: windows"},
        {"e:\\games\\popup.exe", "blocked", "folderRules: games: popup.exe"},
    };
    // An ASSERT, since the loop below indexes four results. They are two from the arguments and
    // two from standard input, in that order.
    ASSERT_EQ(object["results"].size(), 4u) << listed.out;
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(expected[i].path);
        const json& result = object["results"][i];
        // The path comes back as it was given, capitals included, although matching ignores letter
        // case. The rule shows the stored, folded form.
        EXPECT_EQ(result["path"], expected[i].path);
        EXPECT_EQ(result["verdict"], expected[i].verdict);
        EXPECT_EQ(result["rule"], expected[i].rule);
        EXPECT_FALSE(result["reason"].get<std::string>().empty());
    }
    EXPECT_EQ(object["summary"]["paths"], 4);
    EXPECT_EQ(object["summary"]["blocked"], 2);
    // The counts add up to the number of paths: 2 blocked, 1 exempt and 1 undecided make 4.
    EXPECT_EQ(object["summary"]["text"], "4 paths: 2 blocked, 1 exempt, 1 undecided");

    // The table: a head, one line per path in order, the summary last.
    const Result table = run({"explain", rules, "D:\\Bad\\Tool.exe", "e:\\games\\chess.exe", "c:\\windows\\x.exe"});
    EXPECT_EQ(table.code, 1);
    std::vector<std::string> lines;
    std::istringstream text(table.out);
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    // One head, three paths and one summary make five lines. The count must hold before lines[4]
    // is read.
    ASSERT_EQ(lines.size(), 5u) << table.out;
    EXPECT_THAT(lines[0], ::testing::StartsWith("VERDICT"));
    EXPECT_THAT(lines[1], ::testing::StartsWith("blocked"));
    EXPECT_THAT(lines[1], HasSubstr("D:\\Bad\\Tool.exe"));
    EXPECT_THAT(lines[1], HasSubstr("clientBlackList: d:\\bad\\tool.exe"));
    EXPECT_THAT(lines[2], ::testing::StartsWith("undecided"));
    EXPECT_THAT(lines[3], ::testing::StartsWith("exempt"));
    EXPECT_EQ(lines[4], "3 paths: 1 blocked, 1 exempt, 1 undecided");

    // Nothing blocked: 0.
    EXPECT_EQ(run({"explain", rules, "e:\\games\\chess.exe", "c:\\windows\\x.exe"}).code, 0);
    // A single path from standard input, blocked by nothing, must give 0 just as one from the
    // arguments does.
    EXPECT_EQ(run({"explain", rules, "--stdin"}, "e:\\games\\chess.exe\n").code, 0);
}

// A line of standard input that names what no machine of the file's code
// page can hold is reported and not judged; the others still are.
TEST_F(OrvaRulesTest, ExplainReportsLinesItCannotJudge)
{
    const std::string rules = put("rules.db", explainRules(0));
    const Result result =
        run({"explain", rules, "--stdin", "--json"}, "d:\\bad\\tool.exe\nc:\\\xf0\x9f\x98\x80\\a.exe\n");
    // The first path is blocked, which alone would give 1. A line that could not be judged
    // outranks that, so a script cannot mistake an incomplete answer for a full one.
    EXPECT_EQ(result.code, kExitBadInput);
    const json object = json::parse(result.out);
    ASSERT_EQ(object["results"].size(), 2u);
    EXPECT_EQ(object["results"][0]["verdict"], "blocked");
    // The verdict is present but null, so that a reader of the JSON finds the same member in every
    // result. The error member says why, and the path is repeated unaltered to identify the line.
    EXPECT_TRUE(object["results"][1]["verdict"].is_null());
    EXPECT_EQ(object["results"][1]["path"], "c:\\\xf0\x9f\x98\x80\\a.exe");
    EXPECT_THAT(object["results"][1]["error"].get<std::string>(), HasSubstr("code page 936"));
    EXPECT_EQ(object["summary"]["notJudged"], 1);

    // The text form reports the same in words, with the singular for one path and without the
    // verdicts that did not occur.
    const Result table = run({"explain", rules, "--stdin"}, "c:\\\xf0\x9f\x98\x80\\a.exe\n");
    EXPECT_EQ(table.code, kExitBadInput);
    EXPECT_THAT(table.out, HasSubstr("not judged"));
    EXPECT_THAT(table.out, HasSubstr("1 path: 1 not judged"));

    // No path at all is a usage error, also from an empty standard input.
    EXPECT_EQ(run({"explain", rules, "--stdin"}, "\r\n").code, kExitUsage);
}

// The code a host's reason event gives, for each reason, as explain gives it
// and as the library's own decision on the same path and rules does.
TEST_F(OrvaRulesTest, ExplainGivesTheReasonCodeOfTheLibrarysEvents)
{
    struct Case {
        const char* what;
        int mode;
        const char* path;
        // Further options for explain. Where they are given, a window takes part in the result,
        // and the comparison with the library's process decision below is skipped, as that
        // decision judges the path alone.
        std::vector<std::string> window;
        int code; // 0: not blocked, no code
        const char* folder;
        const char* entry;
    } cases[] = {
        {"white-list mode", 1, "d:\\other\\x.exe", {}, ORVA_REASON_WHITE_LIST_MODE, "", ""},
        {"folder rule of type 1", 0, "e:\\x\\adware\\a.exe", {}, ORVA_REASON_FOLDER_RULE_TYPE_1, "adware", ""},
        {"folder rule naming it", 0, "e:\\Games\\Popup.exe", {}, ORVA_REASON_FOLDER_RULE_NAME, "games", "popup.exe"},
        {"client black list", 0, "D:\\Bad\\Tool.exe", {}, ORVA_REASON_CLIENT_BLACK_LIST, "", "d:\\bad\\tool.exe"},
        {"browser in a folder of the folder rules", 0, "e:\\games\\chess.exe", {"--class", "Internet Explorer_Server"},
         ORVA_REASON_BROWSER_IN_AD_FOLDER, "games", ""},
        {"browser elsewhere", 0, "e:\\other\\chess.exe", {"--class", "Internet Explorer_Server"}, 0, "", ""},
        {"exempt", 1, "c:\\windows\\x.exe", {}, 0, "", ""},
        {"undecided", 0, "e:\\games\\chess.exe", {}, 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes = explainRules(c.mode);
        const std::string rules = put("rules.db", bytes);
        std::vector<std::string> args{"explain", rules, "--path", c.path, "--json"};
        args.insert(args.end(), c.window.begin(), c.window.end());
        const Result result = run(args);
        ASSERT_EQ(result.code, c.code != 0 ? 1 : 0) << result.err;
        const json object = json::parse(result.out)["results"][0];
        // The member exists only for a blocked path, so a 0 does not appear in the JSON. This must
        // hold before the value is read.
        ASSERT_EQ(object.contains("reasonCode"), c.code != 0) << result.out;
        if (c.code != 0)
            EXPECT_EQ(object["reasonCode"], c.code);

        // The library's decision on a program with windows at that path.
        if (c.window.empty()) {
            // Decodes the same bytes that explain read from the file, so that both sides judge the
            // same rules and a difference can only come from the judging.
            const RuleFileReading reading = decodeRuleFile(bytes);
            ASSERT_TRUE(reading.m_model);
            const std::string path = c.path;
            // The name passed is the part after the last backslash: for e:\\Games\\Popup.exe that
            // is Popup.exe, with its capitals, so folding is left to the library. The system
            // places are passed in and not taken from the machine, which lets Windows paths be
            // judged on other systems. An exempt or undecided path must give code 0 with folder
            // and entry empty.
            const BlockReason reason = blockReasonOf(
                judgeProcessRules(*reading.m_model, path.substr(path.rfind('\\') + 1), path, true,
                                  typicalSystemPlaces()));
            EXPECT_EQ(reason.m_code, c.code);
            EXPECT_EQ(reason.m_folder, c.folder);
            EXPECT_EQ(reason.m_entry, c.entry);
        }
        std::vector<std::string> textArgs(args.begin(), args.end());
        // Index 4 is --json, after explain, the file, --path and the path. Removing it turns the
        // same call into the text form and leaves the window options in place. The index must
        // follow any change to the order in which args is built.
        textArgs.erase(textArgs.begin() + 4);
        const Result text = run(textArgs);
        if (c.code != 0)
            EXPECT_THAT(text.out, HasSubstr("code: " + std::to_string(c.code) + " (" + blockReasonName(c.code) + ")\n"));
        else
            EXPECT_THAT(text.out, Not(HasSubstr("code: ")));
    }
}

// chess.exe lies in the games folder but is not named by its rule, so the process rules leave it
// undecided and the result depends on the window. The title \"nothing\" does not contain \"Special
// Offer\" but does contain the empty rule, so code 0 comes with an empty text. A browser class is
// tested before any title and wins when both match.
TEST_F(OrvaRulesTest, ExplainWindowRules)
{
    struct Case {
        const char* what;
        std::vector<std::string> window;
        int code; // -1: no window rule matches
        const char* text;
    } cases[] = {
        {"title rule, letter case folded", {"--title", "SPECIAL OFFER today"}, 0, "Special Offer"},
        // The empty rule comes second and is contained in every title.
        {"the first rule in list order", {"--title", "nothing"}, 0, ""},
        {"browser class", {"--class", "Internet Explorer_Server"}, 1, "Internet Explorer_Server"},
        {"browser before title", {"--title", "special offer", "--class", "x internet explorer y"}, 1,
         "x internet explorer y"},
        {"a class alone tests no title", {"--class", "Notepad"}, -1, nullptr},
    };
    const std::string rules = put("rules.db", explainRules(0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args{"explain", rules, "--path", "e:\\games\\chess.exe", "--json"};
        args.insert(args.end(), c.window.begin(), c.window.end());
        const Result result = run(args);
        // An embedded browser under a folder of the folder rules is ended
        // by the library: that counts as blocked in the exit status.
        ASSERT_EQ(result.code, c.code == 1 ? 1 : 0) << result.err;
        const json object = onlyResult(result);
        // The verdict covers the process rules only and stays undecided even when the browser
        // class makes the exit status 1. A script that reads the verdict alone would miss that
        // block.
        EXPECT_EQ(object["verdict"], "undecided");
        ASSERT_EQ(object.contains("window"), c.code >= 0);
        if (c.code >= 0) {
            // text is null only in the case with code -1, which this condition keeps out. For a
            // title it is the rule that matched, for a browser the class name as given.
            EXPECT_EQ(object["window"]["code"], c.code);
            EXPECT_EQ(object["window"]["text"], c.text);
        }
    }

    // A browser window in a process under any folder of the folder rules is
    // blocked; the text form says so.
    const Result browser = run({"explain", rules, "--path", "e:\\games\\chess.exe", "--class", "Internet Explorer"});
    EXPECT_THAT(browser.out, HasSubstr("\"games\" of the folder rules, it blocks the program"));
    // The same window in a process outside the listed folders still reports code 1, but does not
    // lead to a block. The folder makes the difference, not the class.
    const Result elsewhere = run({"explain", rules, "--path", "e:\\other\\chess.exe", "--class", "Internet Explorer"});
    EXPECT_THAT(elsewhere.out, HasSubstr("code 1"));
    EXPECT_THAT(elsewhere.out, Not(HasSubstr("blocks the program")));
}

TEST_F(OrvaRulesTest, ExplainSplitsAndMatchesByTheCharactersOfTheFilesCodePage)
{
    // "運動" and "奖" in code page 936 (運 is DF 5C) and in UTF-8.
    const std::string yunDong936 = "\xdf\x5c\x84\xd3";
    // The tool receives paths in UTF-8 and has to convert them before it can compare them with the
    // 936 bytes in the file.
    const std::string yunDong = "\xe9\x81\x8b\xe5\x8b\x95";
    const std::string jiang = "\xe5\xa5\x96";
    OrvaAdDataModel model;
    // The second byte of this folder name is 5C, the code of a backslash. A split by bytes would
    // cut the name into DF and 84 D3, and the rule would match no folder of the path.
    model.insertAdData(1, yunDong936, "");
    // These are the two bytes of 奖 in code page 936. A search by bytes would also find them where
    // one character ends in BD and the next begins with B1, as the third case tries.
    model.setSuspectedRules({"\xbd\xb1"});
    model.setBlockType(0);
    const std::string rules = put("gbk.db", encodeRuleFile(model));
    struct Case {
        std::string path, title, verdict, rule, window;
    } cases[] = {
        {"c:\\" + yunDong + "\\x.exe", "", "blocked", "folderRules: " + yunDong, ""},
        {"c:\\g5c\\" + yunDong + ".exe", "\xe5\xa4\xa7" + jiang, "undecided", "", jiang}, // 大奖
        // 保存到本地 holds 奖's bytes across two characters.
        {"c:\\g5c\\" + yunDong + ".exe", "\xe4\xbf\x9d\xe5\xad\x98\xe5\x88\xb0\xe6\x9c\xac\xe5\x9c\xb0",
         "undecided", "", ""},
    };
    for (const Case& c : cases) {
        const Result result = run({"explain", rules, "--path", c.path, "--title", c.title, "--json"});
        ASSERT_EQ(result.code, c.verdict == "blocked" ? 1 : 0) << result.err;
        const json object = onlyResult(result);
        EXPECT_EQ(object["verdict"], c.verdict) << c.path;
        EXPECT_EQ(object["rule"], c.rule) << c.path;
        // An absent window member is read as \"\", so that a case without a match can be written
        // in the table. The model has no empty suspected rule here, hence \"\" cannot also mean
        // that such a rule matched.
        EXPECT_EQ(object.contains("window") ? object["window"]["text"].get<std::string>() : "", c.window)
            << c.path;
    }

    // --codepage names the table. In code page 932 表 is 95 5C, and ｳ is the
    // single byte B3, which in 936 would begin a character with the backslash
    // after it.
    OrvaAdDataModel shiftJis;
    shiftJis.insertAdData(1, "\x95\x5c", "");
    // A folder of one byte, whose next byte in a path is the separator. Read by the rules of 936
    // the two would join into one character and the folder would not be seen.
    shiftJis.insertAdData(1, "\xb3", "");
    shiftJis.setBlockType(0);
    const std::string shiftJisRules = put("sjis.db", encodeRuleFile(shiftJis));
    // The same two folders in UTF-8. Each must be blocked on its own, since each stands for a
    // different way in which the wrong table goes astray.
    for (const std::string folder : {"\xe8\xa1\xa8", "\xef\xbd\xb3"}) {
        const Result result =
            run({"explain", shiftJisRules, "--codepage", "932", "--path", "c:\\" + folder + "\\x.exe", "--json"});
        ASSERT_EQ(result.code, 1) << result.err;
        EXPECT_EQ(onlyResult(result)["verdict"], "blocked") << folder;
    }
}

TEST_F(OrvaRulesTest, ExplainConvertsTextsToTheFilesCodePage)
{
    const std::string rules = put("wine.db", wineWritten());
    // The folder rule 广告商 (kind 1) and the title rule 广告, given in UTF-8.
    const Result result = run({"explain", rules, "--path", "c:\\" + kAdVendorUtf8 + "\\a.exe", "--title",
                               "x " + kAdUtf8 + " y", "--json"});
    // An ASSERT, as the members read below exist only if the texts were converted and matched.
    ASSERT_EQ(result.code, 1) << result.err;
    const json object = onlyResult(result);
    EXPECT_EQ(object["verdict"], "blocked");
    EXPECT_EQ(object["rule"], "folderRules: " + kAdVendorUtf8);
    // The rule that matched is stored in 936 and must come back in UTF-8, like the folder rule
    // before it. Conversion is needed in both directions within one call.
    EXPECT_EQ(object["window"]["text"], kAdUtf8);

    // A character the file's code page cannot write is refused, never
    // judged as a look-alike or "?": an emoji, or text that is not UTF-8.
    for (const std::string path : {"c:\\\xf0\x9f\x98\x80\\a.exe", "c:\\\xd3\xce\\a.exe"}) {
        const Result refused = run({"explain", rules, "--path", path});
        // In an argument such a text is a usage error, and nothing is judged. The same text on
        // standard input is reported for its line alone while the other lines are judged.
        EXPECT_EQ(refused.code, kExitUsage);
        EXPECT_THAT(refused.err, HasSubstr("--path: the text cannot be written in code page 936"));
        EXPECT_EQ(refused.out, "");
    }

    // Read as UTF-8, the same file's texts are not text at all.
    const Result wrong = run({"show", rules, "--json", "--codepage", "65001"});
    // The archive itself is sound, so this failure comes from converting its texts. It still
    // counts as a file that gives no model, because showing damaged texts would let them be
    // imported again.
    EXPECT_EQ(wrong.code, 2);
    EXPECT_THAT(wrong.err, HasSubstr("not valid in code page 65001"));
}

TEST_F(OrvaRulesTest, UsageErrors)
{
    // A whole rule file, so that the arguments alone can be at fault in these calls.
    const std::string rules = put("rules.db", example("example1"));
    const std::vector<std::string> cases[] = {
        {},
        {"frobnicate", rules},
        {"show"},
        {"show", rules, "--yaml"},
        {"explain", rules},
        {"explain", rules, "--path"},
        {"show", rules, "--codepage", "abc"},
        {"show", rules, "--codepage", "0"},
        {"check", rules, "extra"},
        {"show", rules, "--damaged", "3"},
        {"check", rules, "--damaged", "-1"},
        {"import", rules, "--damaged", "0"},
    };
    for (const auto& args : cases) {
        // Prints the arguments of the failing call. The table has no descriptions, and its first
        // entry is an empty list.
        SCOPED_TRACE(::testing::PrintToString(args));
        EXPECT_EQ(run(args).code, kExitUsage);
    }
    // Help that was asked for is a success and goes to standard output, unlike the usage errors
    // above.
    const Result help = run({"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_THAT(help.out, HasSubstr("--codepage"));
    EXPECT_THAT(help.out, HasSubstr("936"));
}

// Two damaged rule files in a row, each copied aside by the library's save
// before it wrote whole rules: show and check read either copy by its age.
TEST_F(OrvaRulesTest, ShowAndCheckReadEachDamagedCopyTheLibraryKept)
{
    const std::string ex2 = example("example2");
    const std::string rules = file("OrvaAdData.db");
    // The order matters: the cut in the client black list is saved over first and the cut in the
    // folder rule second, so the latter becomes the copy of age 0 and pushes the former to age 1.
    for (const std::string& damage : {ex2.substr(0, ex2.find("0 0 1 0 14")), ex2.substr(0, ex2.find("x.exe"))}) {
        put("OrvaAdData.db", damage);
        // A new store for each damage, as a host has after a restart, so that nothing loaded in
        // the first round can reach the second.
        OrvaAdDataUtil store;
        store.setDataFile(rules);
        // Loading comes before saving, and must see the damage: only then does the save have a
        // damaged file to copy aside before it writes whole rules in its place.
        ASSERT_EQ(store.load().m_status, RuleFileStatus::Partial);
        ASSERT_NE(store.save().m_status, RuleSaveStatus::Failed);
    }
    struct Case {
        const char* age;
        int code;
        const char* status;
        const char* stoppedIn;
    } cases[] = {
        {"0", 1, "partial", "folderRules"},     // the newest damage
        {"1", 1, "partial", "clientBlackList"}, // the one before it
        {"2", 2, "missing", nullptr},           // none that old yet
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.age);
        const Result shown = run({"show", rules, "--damaged", c.age, "--json"});
        EXPECT_EQ(shown.code, c.code) << shown.err;
        const json object = json::parse(shown.out);
        EXPECT_EQ(object["status"], c.status);
        if (c.stoppedIn) {
            // The default makes a missing member compare as an empty string and fail, where a
            // plain lookup on a constant object would need the member to exist.
            EXPECT_EQ(object.value("stoppedIn", std::string()), c.stoppedIn);
        }
        const Result checked = run({"check", rules, "--damaged", c.age});
        EXPECT_EQ(checked.code, c.code);
        // Position 0 means that the line begins with the path of the copy and not with that of the
        // rule file, so a user sees which file was judged.
        EXPECT_EQ(checked.out.find(damagedFileOf(rules, std::atoi(c.age)) + ": " + c.status), 0u) << checked.out;
    }
    EXPECT_EQ(run({"check", rules}).code, 0) << "the rule file itself is whole again";
}

// The examples double as the fuzz run's seeds: each a file the library
// writes, byte for byte, one of them a classroom's whole file, longer than
// libFuzzer's default length; the README's command lets the fuzzer try
// inputs at least as long as the longest seed.
TEST_F(OrvaRulesTest, TheFuzzSeedsAreSavedFilesAndTheReadmeRunTakesTheLongestWhole)
{
    std::size_t longest = 0;
    // Walks over whatever the folder holds, so a new example is tested, and counted for the
    // longest length, without being listed here. Each entry must be a plain rule file, since it is
    // read and decoded.
    for (const auto& entry : fs::directory_iterator(ORVA_RULES_EXAMPLES)) {
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        const std::string bytes = readBytes(entry.path().string());
        const RuleFileReading reading = decodeRuleFile(bytes);
        // An ASSERT, because the model is dereferenced next and exists only where reading got that
        // far.
        ASSERT_EQ(reading.m_report.m_status, RuleFileStatus::Complete);
        // Compared inside EXPECT_TRUE, so that a mismatch prints the note and not two whole files.
        EXPECT_TRUE(encodeRuleFile(*reading.m_model) == bytes) << "a file as the library writes it";
        longest = std::max(longest, bytes.size());
    }
    EXPECT_GT(longest, 4096u) << "a seed longer than libFuzzer's default length: a real classroom's file";
    const std::string readme = readBytes(ORVA_README);
    const std::string option = "-max_len=";
    const std::size_t at = readme.find(option);
    // Must hold before the number is read: adding the option's length to npos would give a
    // position that has nothing to do with the text.
    ASSERT_NE(at, std::string::npos) << "the README's fuzz command gives the inputs' length";
    // strtoul reads digits up to the first other character and gives 0 when there are none. As the
    // longest seed exceeds 4096, an option without a number fails here too. Adding a longer
    // example therefore requires raising the number in the README.
    EXPECT_GE(std::strtoul(readme.c_str() + at + option.size(), nullptr, 10), longest);
}

} // namespace
