// The exported interface as a host sees it: a copy of the test host in a
// fresh folder per case, since init, the rule file and the log folder all
// belong to the host's executable and live for its process.
#include "RuleFileExamples.h"
#include "TestSupport.h"
#include "store/OrvaAdDataModel.h"
#include "store/RuleFile.h"
#include "logging/LogFileIO.h"
#include "OrvaAdBlock.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <type_traits>
#include <utility>

using ::testing::HasSubstr;

namespace {

// A PE file as its bytes: its headers and what its relative addresses
// point at, read from the file itself.
class PeView {
public:
    // The headers are read in place: m_nt points into m_bytes, so the bytes must stay unchanged
    // for as long as the view or a pointer it gave out is in use. Empty or too short bytes leave
    // m_nt null, and every reader below copes with that.
    explicit PeView(std::string bytes) : m_bytes(std::move(bytes))
    {
        // The DOS header at offset 0 names, in e_lfanew, the offset of the NT headers.
        // IMAGE_NT_HEADERS has the layout of this program's own bitness, so the file viewed must
        // have the same bitness for its data directories to be found.
        const auto* dos = at<IMAGE_DOS_HEADER>(0);
        m_nt = dos ? at<IMAGE_NT_HEADERS>(static_cast<size_t>(dos->e_lfanew)) : nullptr;
    }

    const IMAGE_NT_HEADERS* nt() const { return m_nt; }

    std::vector<const IMAGE_SECTION_HEADER*> sections() const
    {
        std::vector<const IMAGE_SECTION_HEADER*> list;
        if (!m_nt)
            return list;
        // IMAGE_FIRST_SECTION gives an address just past the optional header. It is turned back
        // into a file offset so that each section header passes through the bounds check in at();
        // one that would reach past the end of the file is left out of the list.
        const size_t first = reinterpret_cast<const char*>(IMAGE_FIRST_SECTION(m_nt)) - m_bytes.data();
        for (WORD i = 0; i < m_nt->FileHeader.NumberOfSections; ++i) {
            if (const auto* s = at<IMAGE_SECTION_HEADER>(first + i * sizeof(IMAGE_SECTION_HEADER)))
                list.push_back(s);
        }
        return list;
    }

    template <class T>
    const T* atRva(DWORD rva) const
    {
        return at<T>(fileOffset(rva));
    }

    // The index is one of the IMAGE_DIRECTORY_ENTRY_ constants and is not checked here. The result
    // is null only when the file has no readable headers; a directory the file lacks comes back as
    // an entry whose address is 0.
    const IMAGE_DATA_DIRECTORY* directory(int index) const
    {
        return m_nt ? &m_nt->OptionalHeader.DataDirectory[index] : nullptr;
    }

    // The NUL-terminated text at rva, or "" outside the file.
    std::string textAt(DWORD rva) const
    {
        // An address outside every section comes back from fileOffset as the size of the file,
        // which the next line turns into "". Text without a NUL of its own ends at the terminator
        // std::string keeps after the last byte.
        const size_t offset = fileOffset(rva);
        return offset < m_bytes.size() ? std::string(m_bytes.c_str() + offset) : std::string();
    }

private:
    template <class T>
    const T* at(size_t offset) const
    {
        // The whole T must fit, not just its first byte: in a file of 100 bytes a DWORD at offset
        // 96 is given, one at 97 is null.
        return offset + sizeof(T) <= m_bytes.size() ? reinterpret_cast<const T*>(&m_bytes[offset]) : nullptr;
    }

    // Maps an address of the loaded image to a place in the file by the section that holds it.
    // With a section at address 0x1000 whose 0x200 bytes lie at file offset 0x400, rva 0x1010
    // gives 0x410, while 0x1200 is past its stored bytes and belongs to no section unless another
    // one starts there.
    size_t fileOffset(DWORD rva) const
    {
        for (const IMAGE_SECTION_HEADER* s : sections()) {
            if (rva >= s->VirtualAddress && rva < s->VirtualAddress + s->SizeOfRawData)
                return rva - s->VirtualAddress + s->PointerToRawData;
        }
        // The size of the file stands for "not found": no T fits at that offset, so at() answers
        // null and textAt() answers "".
        return m_bytes.size();
    }

    std::string m_bytes;
    const IMAGE_NT_HEADERS* m_nt = nullptr;
};

// The DLL is read from disk beside the test program and is not loaded, so these tests see its
// tables as the file stores them.
PeView theDll() { return PeView(orva_test::readFile(orva_test::joinPath(orva_test::exeDirectory(), "OrvaAdBlock.dll"))); }

// The names in a PE file's export table.
std::vector<std::string> exportedNames(const PeView& pe)
{
    std::vector<std::string> names;
    const IMAGE_DATA_DIRECTORY* dir = pe.directory(IMAGE_DIRECTORY_ENTRY_EXPORT);
    const auto* exports = dir ? pe.atRva<IMAGE_EXPORT_DIRECTORY>(dir->VirtualAddress) : nullptr;
    if (!exports)
        return names;
    for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
        // Names are reached in two steps: AddressOfNames leads to an array of four-byte relative
        // addresses, and entry i of it leads to the text. The third name's address is thus at
        // AddressOfNames + 8.
        const auto* rva = pe.atRva<DWORD>(exports->AddressOfNames + 4 * i);
        if (!rva)
            break;
        names.push_back(pe.textAt(*rva));
    }
    return names;
}

// The DLLs a PE file imports from, by the names it gives them.
std::vector<std::string> importedLibraries(const PeView& pe)
{
    std::vector<std::string> names;
    const IMAGE_DATA_DIRECTORY* dir = pe.directory(IMAGE_DIRECTORY_ENTRY_IMPORT);
    // The table carries no count that is used here; it ends at a descriptor whose Name is 0, or
    // where the file ends. A directory address of 0 means there are no imports, and the loop does
    // not start.
    for (DWORD at = dir ? dir->VirtualAddress : 0; dir && at; at += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
        const auto* entry = pe.atRva<IMAGE_IMPORT_DESCRIPTOR>(at);
        if (!entry || entry->Name == 0)
            break;
        names.push_back(pe.textAt(entry->Name));
    }
    return names;
}

TEST(DllInterface, ExportsTheClassOperationsAndNothingElse)
{
    const std::vector<std::string> names = exportedNames(theDll());
    ASSERT_FALSE(names.empty());
    const std::set<std::string> operations = {
        "init", "start", "stop", "blockAd", "regBlockEvent", "regSuspectEvent", "insertAdData", "removeAdData",
        "clearAdData", "insertAdWhiteData", "removeAdWhiteData", "clearAdWhiteData", "insertClientAdData",
        "removeClientAdData", "clearClientAdData", "insertClientAdWhiteData", "removeClientAdWhiteData",
        "clearClientAdWhiteData", "setSuspectedRules", "saveAdData", "getAdBlockVersion", "setAdBlockVersion",
        "getAdSuspectVersion", "setAdSuspectVersion", "getBlockType", "setBlockType", "getClientBlackList",
        "getClientWhiteList", "getSuspectedRules", "getAdWhiteList", "getAdData",
        "getRuleLoad", "getLibraryVersion",
        "regBlockReasonEvent", "regAuditEvent", "setAuditMode", "getAuditMode"};
    // Mangled names of members begin with _ZN, then the class name after its length: OrvaAdBlock
    // has 11 letters. A const member would begin with _ZNK instead, so it would land in the other
    // branch below and fail there.
    const std::string member = "_ZN11OrvaAdBlock";
    std::set<std::string> found;
    for (const std::string& name : names) {
        if (name.compare(0, member.size(), member) == 0) {
            // The member's name follows as its length and its letters.
            size_t end = member.size();
            // In "_ZN11OrvaAdBlock12setBlockTypeE13OrvaBlockType" atoi reads 12 and stops at the
            // s; the loop then moves end past both digits, and the 12 letters from there are
            // setBlockType. A constructor has no length at this place, so it yields an empty
            // operation and fails the check.
            const int length = std::atoi(name.c_str() + end);
            while (end < name.size() && std::isdigit(static_cast<unsigned char>(name[end])))
                ++end;
            const std::string operation = name.substr(end, static_cast<size_t>(length));
            EXPECT_TRUE(operations.count(operation)) << name;
            // A second overload has the same operation name with other parameters, so its insert
            // returns false and the test fails.
            EXPECT_TRUE(found.insert(operation).second) << "one export per operation: " << name;
        } else {
            // Beside the class, only plain functions of the interface itself.
            EXPECT_EQ(name.compare(0, 4, "Orva"), 0) << name;
        }
    }
    // The loop catches exports that are not in the list; this comparison catches operations of the
    // list that are not exported.
    EXPECT_EQ(found, operations);
    // Hosts built before the blocking mode had a fixed type import this name.
    EXPECT_NE(std::find(names.begin(), names.end(), "_ZN11OrvaAdBlock12setBlockTypeE13OrvaBlockType"), names.end());
}

TEST(DllInterface, ExportsTheCFunctionsUnderTheirPlainNames)
{
    // Hosts of other compilers and languages find them by these names
    // (GetProcAddress, Delphi's "name", C#'s DllImport): no @N decoration.
    const std::set<std::string> expected = {
        "OrvaInit", "OrvaStart", "OrvaStop", "OrvaBlockAd", "OrvaRegBlockEvent", "OrvaRegSuspectEvent",
        "OrvaInsertAdData", "OrvaRemoveAdData", "OrvaClearAdData", "OrvaInsertAdWhiteData", "OrvaRemoveAdWhiteData",
        "OrvaClearAdWhiteData", "OrvaInsertClientAdData", "OrvaRemoveClientAdData", "OrvaClearClientAdData",
        "OrvaInsertClientAdWhiteData", "OrvaRemoveClientAdWhiteData", "OrvaClearClientAdWhiteData",
        "OrvaSetSuspectedRules", "OrvaSaveAdData", "OrvaGetAdBlockVersion", "OrvaSetAdBlockVersion",
        "OrvaGetAdSuspectVersion", "OrvaSetAdSuspectVersion", "OrvaGetBlockType", "OrvaSetBlockType",
        "OrvaGetClientBlackList", "OrvaGetClientWhiteList", "OrvaGetSuspectedRules", "OrvaGetAdWhiteList",
        "OrvaGetAdData",
        "OrvaGetRuleLoad", "OrvaGetLibraryVersion",
        "OrvaRegBlockReasonEvent", "OrvaRegAuditEvent", "OrvaSetAuditMode", "OrvaGetAuditMode"};
    std::set<std::string> plain;
    // Whatever is not a member of the class counts as plain, so an extra export fails the
    // comparison as surely as a missing one, and a decorated name such as OrvaInit@4 fails it
    // twice over.
    for (const std::string& name : exportedNames(theDll())) {
        if (name.compare(0, 16, "_ZN11OrvaAdBlock") != 0)
            plain.insert(name);
    }
    EXPECT_EQ(plain, expected);
}

TEST(DllInterface, NeedsNoLibraryButWindowsOwn)
{
    // A host of the C interface ships the DLL alone: the toolchain's runtime
    // (libstdc++, libgcc, winpthread) is linked into it. Windows's own DLLs
    // are the ones in its system folder.
    char system[MAX_PATH] = {};
    ASSERT_GT(GetSystemDirectoryA(system, MAX_PATH), 0u);
    const std::vector<std::string> libraries = importedLibraries(theDll());
    // With an empty list, as from a DLL that could not be read, the loop below would check nothing
    // and the test would pass.
    ASSERT_FALSE(libraries.empty());
    for (const std::string& library : libraries)
        EXPECT_TRUE(orva_test::fileExists(orva_test::joinPath(system, library))) << library << " is not Windows's own";
}

TEST(DllInterface, AReleaseBuildCarriesNoDebugSectionsOrSymbols)
{
#if !ORVA_RELEASE_BUILD
    // GTEST_SKIP returns from the test, so the checks below are compiled in every build but run
    // only in a release build.
    GTEST_SKIP() << "a build with debugging information";
#endif
    const PeView dll = theDll();
    ASSERT_NE(dll.nt(), nullptr);
    EXPECT_EQ(dll.nt()->FileHeader.PointerToSymbolTable, 0u);
    EXPECT_EQ(dll.nt()->FileHeader.NumberOfSymbols, 0u);
    for (const IMAGE_SECTION_HEADER* section : dll.sections()) {
        // Names longer than eight bytes (.debug_info) are "/offset" into the
        // symbol table's strings.
        const std::string name(reinterpret_cast<const char*>(section->Name),
                               strnlen(reinterpret_cast<const char*>(section->Name), IMAGE_SIZEOF_SHORT_NAME));
        EXPECT_NE(name.compare(0, 6, ".debug"), 0) << name;
        // The slash alone is enough to fail: the long name itself is not looked up, so any section
        // with a name over eight bytes is refused, whether or not it holds debugging information.
        EXPECT_NE(name.compare(0, 1, "/"), 0) << name;
    }
}

// Any int is a blocking mode; the enumeration must hold every one of them.
static_assert(std::is_same<std::underlying_type<OrvaBlockType>::type, int>::value, "OrvaBlockType holds an int");
static_assert(sizeof(OrvaBlockType) == sizeof(int), "OrvaBlockType keeps its size");

using orva_test::kExample1;
using orva_test::kExample2;

// The library's state lives in the child process, so each runHost starts from a library that is
// not yet initialised. Between two runs of one test only the files in m_dir carry over, and each
// test has an m_dir of its own.
class ExportsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test works with an
        // empty folder path.
        ASSERT_FALSE(m_dir.path().empty());
        m_host = orva_test::stageProgram(m_dir.path());
        // The library saves its rules into this folder but does not create it, as the test without
        // a data folder shows; the tests that read a saved file depend on this step.
        ASSERT_TRUE(orva_test::makeDirectory(m_dir.file("data")));
    }

    // Runs the host with the given operations; returns its output lines.
    std::vector<std::string> runHost(const std::vector<std::string>& ops)
    {
        orva_test::ChildProcess host;
        EXPECT_TRUE(host.start(orva_test::commandLine(m_host, ops), m_dir.path()));
        // The start value is a failing one: if the host never starts or does not end within a
        // minute, code stays 99 and the check for 0 fails too. The checks are EXPECT rather than
        // ASSERT because ASSERT cannot be used in a function that returns a value.
        DWORD code = 99;
        EXPECT_TRUE(host.waitExit(60000, &code));
        EXPECT_EQ(code, 0u) << host.output();
        return host.lines();
    }

    // Reads the file anew at each call. runHost waits for the host to end, so a call after it sees
    // the host's last save.
    std::string ruleFile() const { return orva_test::readFile(m_dir.file("data\\OrvaAdData.db")); }

    orva_test::TempDir m_dir{"orva-exports"};
    std::string m_host;
};

// One "print" writes five lines, the block type first. The caller must make sure that lines holds
// at least from + 5 of them; nothing is checked here.
std::vector<std::string> state(const std::vector<std::string>& lines, size_t from)
{
    return std::vector<std::string>(lines.begin() + from, lines.begin() + from + 5);
}

const std::vector<std::string> kEmptyState = {"blockType=0", "adBlockVersion=", "adSuspectVersion=",
                                              "clientBlack=", "clientWhite="};

TEST_F(ExportsTest, CallsBeforeInitLeaveNoTrace)
{
    const auto lines = runHost({"regBlockEvent", "insertAdWhiteData|x.exe|1", "insertAdData|1|foo||1",
                                "insertClientAdData|c:\\a.exe|1", "insertClientAdWhiteData|c:\\b.exe|1",
                                "setSuspectedRules|1|Ad", "setAdBlockVersion|v1", "setAdSuspectVersion|v2",
                                "setBlockType|1", "saveAdData", "start", "blockAd", "print", "init", "print",
                                "saveAdData"});
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(state(lines, 0), kEmptyState);
    EXPECT_EQ(state(lines, 5), (std::vector<std::string>{"blockType=-1", "adBlockVersion=", "adSuspectVersion=",
                                                         "clientBlack=", "clientWhite="}));
    // The last saveAdData writes what the store holds after init. Had one of the early calls got
    // through, its text or version would stand in the file.
    EXPECT_EQ(ruleFile(), kExample1);
}

TEST_F(ExportsTest, InitLoadsTheRuleFileBesideTheHost)
{
    ASSERT_TRUE(orva_test::writeFile(m_dir.file("data\\OrvaAdData.db"), kExample2));
    // Nothing is changed between loading and saving, so the file must come back byte for byte.
    const auto lines = runHost({"init", "print", "saveAdData"});
    EXPECT_EQ(state(lines, 0), (std::vector<std::string>{"blockType=0", "adBlockVersion=1.0", "adSuspectVersion=",
                                                         "clientBlack=", "clientWhite=c:\\tools\\t.exe"}));
    EXPECT_EQ(ruleFile(), kExample2);
}

TEST_F(ExportsTest, TheRuleReadersGiveWhatTheStoreHolds)
{
    ASSERT_TRUE(orva_test::writeFile(m_dir.file("data\\OrvaAdData.db"), kExample2));
    // The insert names the folder ABC with type 0, but its folded name abc already exists with
    // type 1: the program joins that folder and the type stays 1. The empty rule between Ad and
    // Offer is kept in its place.
    const auto lines = runHost({"printRules", "init", "printRules", "setSuspectedRules|0|Ad||Offer",
                                "insertAdData|0|ABC|Z.exe|0", "printRules"});
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "suspected=", "adWhite=",                                              // before init
                         "suspected=Ad Window", "adWhite=a.exe", "adData=1|abc", "adData=0|def|x.exe|y.exe",
                         "suspected=Ad||Offer", "adWhite=a.exe", "adData=1|abc|z.exe", "adData=0|def|x.exe|y.exe",
                         "DONE"}));
}

TEST_F(ExportsTest, InsertsFoldTheirTextsAndRulesAndVersionsKeepTheirCase)
{
    // Only the first insert asks for a save, and the later ones pass 0. They still reach the file
    // because setAdBlockVersion at the end saves the whole store.
    const auto lines = runHost({"init", "insertAdWhiteData|Notepad.EXE|1", "insertAdData|0|Games|Popup.EXE|0",
                                "insertClientAdData|C:\\Foo\\Bar.EXE|0", "insertClientAdWhiteData|D:\\X\\Y.exe|0",
                                "setSuspectedRules|0|Ad Window|POPUP", "setAdBlockVersion|V1.A", "print"});
    EXPECT_THAT(lines, ::testing::Contains("clientBlack=c:\\foo\\bar.exe"));
    EXPECT_THAT(lines, ::testing::Contains("clientWhite=d:\\x\\y.exe"));
    EXPECT_THAT(lines, ::testing::Contains("adBlockVersion=V1.A"));
    const std::string file = ruleFile();
    // Each text in the file follows its length in bytes: 9 for popup.exe, 14 for c:\foo\bar.exe.
    // The -1 at the end is the block type a host without a rule file starts with.
    EXPECT_THAT(file, HasSubstr(" 5 games 0 0 0 5 games 0 0 1 0 9 popup.exe 1 0 11 notepad.exe 2 0 9 Ad Window 5 POPUP "
                                "1 0 14 c:\\foo\\bar.exe 1 0 10 d:\\x\\y.exe 4 V1.A 0  -1\r\n"));

    // This is a new process, so the name it removes comes from the file the first one saved, and
    // NOTEPAD.exe must be folded to match it.
    runHost({"init", "removeAdWhiteData|NOTEPAD.exe|1"});
    EXPECT_THAT(ruleFile(), ::testing::Not(HasSubstr("notepad.exe")));
}

// A save writes the whole store and not just the change that asked for it. Whether it happens
// depends on the call or its flag, not on whether anything changed: removing a folder that does
// not exist still saves the earlier insert.
TEST_F(ExportsTest, ChangesWithoutSaveReachTheFileWithTheNextSave)
{
    struct Case {
        const char* what;
        std::vector<std::string> ops;
        bool saved;
    } cases[] = {
        {"no save", {"init", "insertAdWhiteData|a.exe|0", "clearAdData|0"}, false},
        {"saveAdData", {"init", "insertAdWhiteData|a.exe|0", "saveAdData"}, true},
        {"another change with save", {"init", "insertAdWhiteData|a.exe|0", "clearClientAdData|1"}, true},
        {"setBlockType", {"init", "insertAdWhiteData|a.exe|0", "setBlockType|-1"}, true},
        {"setAdBlockVersion", {"init", "insertAdWhiteData|a.exe|0", "setAdBlockVersion|"}, true},
        {"setAdSuspectVersion", {"init", "insertAdWhiteData|a.exe|0", "setAdSuspectVersion|"}, true},
        {"removal of nothing with save", {"init", "insertAdWhiteData|a.exe|0", "removeAdData|0|nope||1"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the same file; otherwise the a.exe saved by one case would be
        // found in the next, whether that one saved or not.
        ASSERT_TRUE(orva_test::writeFile(m_dir.file("data\\OrvaAdData.db"), kExample1));
        runHost(c.ops);
        EXPECT_EQ(ruleFile().find("5 a.exe") != std::string::npos, c.saved) << ruleFile();
    }
}

TEST_F(ExportsTest, NoDataFolderMeansNoSaveAndNoComplaint)
{
    orva_test::removeTree(m_dir.file("data"));
    // runHost also requires exit code 0, so a save that cannot be written must neither end the
    // host nor keep the change from the store: print still shows block type 1.
    const auto lines = runHost({"init", "setBlockType|1", "insertAdWhiteData|a.exe|1", "print"});
    EXPECT_EQ(lines[0], "blockType=1");
    EXPECT_FALSE(orva_test::directoryExists(m_dir.file("data")));
}

// The rules of a file as plain values, for comparing whole states.
struct Rules {
    // Folder name to its type and program names. The map makes the order of the folders irrelevant
    // to a comparison, while the order within each list counts.
    std::map<std::string, std::pair<int, std::vector<std::string>>> folders;
    std::vector<std::string> white, suspected, clientBlack, clientWhite;

    bool operator==(const Rules& o) const
    {
        return folders == o.folders && white == o.white && suspected == o.suspected &&
               clientBlack == o.clientBlack && clientWhite == o.clientWhite;
    }
};

// GoogleTest prints both sides of a failed comparison through this operator. A folder appears with
// its type, as in "games/0={popup.exe;ad.exe;}".
std::ostream& operator<<(std::ostream& out, const Rules& r)
{
    auto list = [&](const char* name, const std::vector<std::string>& l) {
        out << name << "={";
        for (const auto& t : l)
            out << t << ";";
        out << "} ";
    };
    for (const auto& f : r.folders)
        list((f.first + "/" + std::to_string(f.second.first)).c_str(), f.second.second);
    list("white", r.white);
    list("suspected", r.suspected);
    list("clientBlack", r.clientBlack);
    list("clientWhite", r.clientWhite);
    return out;
}

Rules rulesOf(const std::string& bytes)
{
    Rules rules;
    const RuleFileReading reading = decodeRuleFile(bytes);
    // A file that does not decode completely gives empty rules. Each case of the table below
    // changes one part and leaves others filled, so a damaged save cannot pass for the expected
    // state.
    if (reading.m_report.m_status != RuleFileStatus::Complete)
        return rules;
    for (const auto& entry : reading.m_model->getAdDataList())
        rules.folders[entry.first] = {entry.second.m_type, entry.second.m_processNames};
    rules.white = reading.m_model->getAdWhiteList();
    rules.suspected = reading.m_model->getSuspectedList();
    rules.clientBlack = reading.m_model->getClientBlackList();
    rules.clientWhite = reading.m_model->getClientWhiteList();
    return rules;
}

// Only the first "|F" is replaced, so no argument ahead of the flag may begin with a capital F. An
// operation without the mark makes replace throw std::out_of_range, because find then returns
// npos.
std::string withSaveFlag(std::string op, bool save)
{
    op.replace(op.find("|F"), 2, save ? "|1" : "|0");
    return op;
}

TEST_F(ExportsTest, EveryRuleChangeFoldsItsTextsAndSavesAsItsFlagSays)
{
    OrvaAdDataModel start;
    start.insertAdData(0, "games", "popup.exe");
    start.insertAdData(0, "games", "ad.exe");
    start.insertAdData(1, "tools", "x.exe");
    start.insertAdWhiteData("notepad.exe");
    start.insertAdWhiteData("calc.exe");
    start.setSuspectedRules({"Ad Window"});
    start.insertClientAdData("c:\\a\\b.exe");
    start.insertClientAdData("c:\\c\\d.exe");
    start.insertClientAdWhiteData("d:\\x\\y.exe");
    start.insertClientAdWhiteData("d:\\z.exe");
    const std::string startFile = encodeRuleFile(start);
    // Taken from the encoded bytes rather than from the model, so the starting state and the saved
    // files are read by the same route.
    const Rules before = rulesOf(startFile);

    // "|F" stands for the save flag.
    struct Case {
        std::string op;
        // Makes the same change to plain values. Removing X.EXE with no folder named empties
        // tools, and the folder goes with its last program, whereas games keeps ad.exe when
        // popup.exe leaves. The 0 in these removals does not have to match the folder's type:
        // tools has type 1.
        std::function<void(Rules&)> change;
    } cases[] = {
        {"insertAdData|0|GaMes|NEW.exe|F", [](Rules& r) { r.folders["games"].second.push_back("new.exe"); }},
        {"insertAdData|1|New Folder|Tool.EXE|F", [](Rules& r) { r.folders["new folder"] = {1, {"tool.exe"}}; }},
        {"removeAdData|0|GAMES|Popup.EXE|F", [](Rules& r) { r.folders["games"].second = {"ad.exe"}; }},
        {"removeAdData|0||X.EXE|F", [](Rules& r) { r.folders.erase("tools"); }},
        {"removeAdData|0|Tools||F", [](Rules& r) { r.folders.erase("tools"); }},
        {"clearAdData|F", [](Rules& r) { r.folders.clear(); }},
        {"insertAdWhiteData|WordPad.EXE|F", [](Rules& r) { r.white.push_back("wordpad.exe"); }},
        {"removeAdWhiteData|NotePad.exe|F", [](Rules& r) { r.white = {"calc.exe"}; }},
        {"clearAdWhiteData|F", [](Rules& r) { r.white.clear(); }},
        {"insertClientAdData|C:\\New\\P.EXE|F", [](Rules& r) { r.clientBlack.push_back("c:\\new\\p.exe"); }},
        {"removeClientAdData|C:\\A\\B.EXE|F", [](Rules& r) { r.clientBlack = {"c:\\c\\d.exe"}; }},
        {"clearClientAdData|F", [](Rules& r) { r.clientBlack.clear(); }},
        {"insertClientAdWhiteData|D:\\W\\V.Exe|F", [](Rules& r) { r.clientWhite.push_back("d:\\w\\v.exe"); }},
        {"removeClientAdWhiteData|D:\\X\\Y.EXE|F", [](Rules& r) { r.clientWhite = {"d:\\z.exe"}; }},
        {"clearClientAdWhiteData|F", [](Rules& r) { r.clientWhite.clear(); }},
        // Suspected rules keep their letter case.
        {"setSuspectedRules|F|Popup Rule|ad WINDOW", [](Rules& r) { r.suspected = {"Popup Rule", "ad WINDOW"}; }},
    };
    // Collects each operation with its flag at 0, to be run one after another in a single host
    // once the loop is done.
    std::vector<std::string> unsaved = {"init"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        ASSERT_TRUE(orva_test::writeFile(m_dir.file("data\\OrvaAdData.db"), startFile));
        const auto lines = runHost({"init", withSaveFlag(c.op, true), "print"});
        Rules expected = before;
        c.change(expected);
        EXPECT_EQ(rulesOf(ruleFile()), expected);
        // The getters give what the file holds.
        auto joined = [](const std::vector<std::string>& l) {
            std::string t;
            for (size_t i = 0; i < l.size(); ++i)
                t += (i ? "|" : "") + l[i];
            return t;
        };
        EXPECT_THAT(lines, ::testing::Contains("clientBlack=" + joined(expected.clientBlack)));
        EXPECT_THAT(lines, ::testing::Contains("clientWhite=" + joined(expected.clientWhite)));
        unsaved.push_back(withSaveFlag(c.op, false));
    }
    // Without the flag none of them touches the file.
    ASSERT_TRUE(orva_test::writeFile(m_dir.file("data\\OrvaAdData.db"), startFile));
    unsaved.push_back("print");
    const auto lines = runHost(unsaved);
    EXPECT_EQ(ruleFile(), startFile);
    // The black list is cleared after its insert and removal, so an empty one shows that the
    // unsaved operations did change the store. Without this, an unchanged file could also mean
    // that they were ignored.
    EXPECT_THAT(lines, ::testing::Contains("clientBlack="));
}

TEST_F(ExportsTest, TheClassGivesTheLibrarysVersionAsItsVersionResourceReadsItAlsoBeforeInit)
{
    // The expected version is read from the DLL in the host's folder, so a new version number
    // needs no change here.
    const std::string version = file_version(m_dir.file("OrvaAdBlock.dll"));
    ASSERT_FALSE(version.empty()) << "the DLL has a version resource";
    EXPECT_EQ(runHost({"libraryVersion", "init", "libraryVersion"}),
              (std::vector<std::string>{"libraryVersion=" + version, "libraryVersion=" + version, "DONE"}));
}

} // namespace

