// Where a program lies, as far as exemptions care: the system's folders,
// their user-writable folders, the program-files folders, and everywhere
// else, at the places the test gives.
#include "policy/SystemPlaces.h"

#include "GbkTexts.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace orva_test;

// A user-writable folder nested in a system folder wins over the folder around it:
// C:\Windows\System32\spool\drivers\x.exe is SystemFolder, but the same file one level down in
// color is UserWritable. A path that matches no known place, a bare file name and an empty path
// also come out as UserWritable, the kind that earns no exemption.
TEST(SystemPlaces, JudgesThePlaceOfAPath)
{
    const SystemPlaces places = typicalSystemPlaces();
    struct Case {
        const char* path;
        PlaceKind kind;
    } cases[] = {
        {"C:\\Windows\\notepad.exe", PlaceKind::SystemFolder},
        {"c:\\windows\\system32\\drivers\\etc\\x.exe", PlaceKind::SystemFolder},
        {"C:\\WINDOWS\\\\SysWOW64\\x.exe", PlaceKind::SystemFolder}, // letter case, a doubled backslash
        {"C:\\Program Files\\App\\app.exe", PlaceKind::ProgramFiles},
        {"C:\\Program Files (x86)\\App\\app.exe", PlaceKind::ProgramFiles},
        {"C:\\Windows", PlaceKind::UserWritable},                    // the folder itself is no program in it
        {"C:\\Windows2\\x.exe", PlaceKind::UserWritable},            // whole folder names only
        {"C:\\Windowsx.exe", PlaceKind::UserWritable},
        {"D:\\Windows\\x.exe", PlaceKind::UserWritable},
        {"C:\\ProgramData\\App\\app.exe", PlaceKind::UserWritable},
        {"C:\\Users\\ann\\x.exe", PlaceKind::UserWritable},
        {"C:\\Windows\\Temp\\x.exe", PlaceKind::UserWritable},
        {"C:\\Windows\\Tasks\\x.exe", PlaceKind::UserWritable},
        {"C:\\Windows\\tracing\\a\\x.exe", PlaceKind::UserWritable},
        {"C:\\Windows\\System32\\spool\\drivers\\color\\x.exe", PlaceKind::UserWritable},
        {"C:\\Windows\\System32\\Tasks\\x.exe", PlaceKind::UserWritable},
        {"C:\\Windows\\SysWOW64\\Tasks\\x.exe", PlaceKind::UserWritable},
        {"C:\\Windows\\System32\\spool\\drivers\\x.exe", PlaceKind::SystemFolder},
        {"x.exe", PlaceKind::UserWritable},
        {"", PlaceKind::UserWritable},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, and the printed path tells which row failed.
    for (const Case& c : cases)
        EXPECT_EQ(judgePlace(c.path, places), c.kind) << c.path;
}

// Paths of code page 936 are cut at the backslashes that begin a character:
// 運 ends in 0x5C and 腦 in a letter, neither of which starts a folder.
TEST(SystemPlaces, JudgesPathsOfCodePage936ByTheirCharacters)
{
    const SystemPlaces places = typicalSystemPlaces();
    // Passed as the last argument below, so that a 0x5C which is the second byte of a character is
    // not taken for a folder separator. The tests with plain ASCII paths leave this argument out.
    const CodePageBytes gbk = knownCodePageBytes(kGbkCodePage);
    struct Case {
        std::string path;
        PlaceKind kind;
    } cases[] = {
        {"C:\\Windows\\" + kGbkYun + "\\x.exe", PlaceKind::SystemFolder},
        {"C:\\Windows\\Temp\\" + kGbkDianNao + "\\x.exe", PlaceKind::UserWritable},
        // "Windows運Temp" at the root: no folder of the system's.
        {"C:\\Windows" + kGbkYun + "Temp\\x.exe", PlaceKind::UserWritable},
        {"C:\\Program Files\\" + kGbkYunDong + "\\x.exe", PlaceKind::ProgramFiles},
    };
    for (const Case& c : cases)
        EXPECT_EQ(judgePlace(c.path, places, gbk), c.kind) << c.path;
    // The folder must be the first one below the install root. Here another folder stands between
    // Program Files and wodrel, so the answer is no; in the next check wodrel comes first and what
    // lies deeper does not matter.
    EXPECT_FALSE(isInstalledFolder("C:\\Program Files\\" + kGbkYun + "\\wodrel\\x.exe", "wodrel", places, gbk));
    EXPECT_TRUE(isInstalledFolder("C:\\Program Files\\wodrel\\" + kGbkYun + "\\x.exe", "wodrel", places, gbk));
}

// A default-constructed SystemPlaces must not work as a prefix that fits any path. Both functions
// fall to the side without exemption: UserWritable for the place, false for the installed folder.
TEST(SystemPlaces, NoPlaceKnownProtectsNothing)
{
    const SystemPlaces none;
    EXPECT_EQ(judgePlace("C:\\Windows\\notepad.exe", none), PlaceKind::UserWritable);
    EXPECT_FALSE(isInstalledFolder("C:\\Program Files\\wodrel\\x.exe", "wodrel", none));
}

// The directory is given with a trailing backslash, yet the folders expected have a single one at
// the joint: "D:\WINNT\" and Temp give "D:\WINNT\Temp". A drive and name other than C:\Windows
// show that the argument is used and not a fixed path.
TEST(SystemPlaces, UserWritableFoldersLieInTheWindowsDirectoryGiven)
{
    const std::vector<std::string> folders = userWritableSystemFolders("D:\\WINNT\\");
    // std::find compares whole strings, so spelling, letter case and the lack of a trailing
    // backslash all count. Further folders in the list would not fail the test.
    EXPECT_NE(std::find(folders.begin(), folders.end(), "D:\\WINNT\\System32\\spool\\drivers\\color"),
              folders.end());
    for (const char* folder : {"Tasks", "Temp", "tracing", "System32\\Tasks"})
        EXPECT_NE(std::find(folders.begin(), folders.end(), std::string("D:\\WINNT\\") + folder), folders.end())
            << folder;
}

// ProgramData counts as an install root here although judgePlace calls programs in it
// UserWritable, so the two functions cannot stand in for each other. The folder name is compared
// without regard to letter case, and the path must go on below the folder: "C:\Program
// Files\wodrel" alone is not installed.
TEST(SystemPlaces, AnInstalledFolderIsRightInsideAnInstallRoot)
{
    const SystemPlaces places = typicalSystemPlaces();
    struct Case {
        const char* path;
        bool installed;
    } cases[] = {
        {"C:\\Program Files\\Wodrel\\x.exe", true},
        {"C:\\Program Files (x86)\\wodrel\\bin\\x.exe", true},
        {"C:\\ProgramData\\wodrel\\x.exe", true},
        {"C:\\Program Files\\x\\wodrel\\x.exe", false},
        {"D:\\Program Files\\wodrel\\x.exe", false},
        {"C:\\Users\\ann\\AppData\\Local\\wodrel\\x.exe", false},
        {"C:\\Program Files\\wodrel", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isInstalledFolder(c.path, "wodrel", places), c.installed) << c.path;
}

} // namespace
