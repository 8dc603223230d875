// The logging code's path helpers on paths of code page 936: 運 (DF 5C)
// ends in a backslash byte that separates nothing.
#include "logging/LogFileIO.h"
#include "logging/LogImpl.h"
#include "logging/LogPath.h"

#include "GbkTexts.h"

#include <gtest/gtest.h>

#include <string>

using namespace orva_test;

namespace {

TEST(LogPathGbkTest, PathHelpers)
{
    const std::string yun = kGbkYun;
    std::string path = "C:\\" + yun + "\\\\" + kGbkYunDong + ".log";
    normalize_path(path, '/');
    EXPECT_EQ(path, "C:/" + yun + "/" + kGbkYunDong + ".log");

    std::string dir;
    dir_of(dir, "C:\\" + yun + "\\" + kGbkYunDong + ".log", '/');
    EXPECT_EQ(dir, "C:/" + yun + "/");
    dir_of(dir, yun + ".log", '/');
    EXPECT_EQ(dir, "") << "a name without a folder";

    EXPECT_EQ(name_start("C:\\" + kGbkYunDong + ".log"), 3u);
    EXPECT_EQ(without_extension("C:\\" + yun + "\\" + kGbkYunDong + ".log"), "C:\\" + yun + "\\" + kGbkYunDong);

    std::string base = "C:\\" + yun + "\\";
    ASSERT_TRUE(join_path(base, "\\log\\x.log", '/'));
    EXPECT_EQ(base, "C:/" + yun + "/log/x.log");

    EXPECT_EQ(make_dirs_prefixes("C:\\" + yun + "\\log"),
              (std::vector<std::string>{"C:\\" + yun, "C:\\" + yun + "\\log"}));
    EXPECT_EQ(make_dirs_prefixes(yun), (std::vector<std::string>{yun}));
}

TEST(LogPathGbkTest, TheLockNameKeepsEveryCharacter)
{
    // The system reads the name in the ANSI code page: 運's second byte is
    // part of 運, not a separator to replace.
    EXPECT_EQ(log_lock_name("C:\\" + kGbkYun + "\\x.log"), "Orva_Logger_Mutex_c:_" + kGbkYun + "_x.log");
    EXPECT_NE(log_lock_name("C:\\" + kGbkYun + "\\x.log"), log_lock_name("C:\\\xdf_\\x.log"));
}

} // namespace
