// The path helpers of the logging code: absolute paths, the normal form,
// folder parts, joining, and the folders of modules.
#include "logging/LogPath.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Feeds tables of paths through the helpers and compares each result with a literal, then checks
// the module functions against the test program's own folder. The helpers write into a string
// passed by reference, so each case starts from a fresh one. Module folders come last because
// their expected value is itself built with normalize_path, which the earlier table has checked.
TEST(LogPathTest, PathHelpers)
{
    struct Absolute {
        const char* path;
        bool absolute;
    } absolutes[] = {{"/x", true}, {"\\\\srv\\share", true}, {"C:\\x", true}, {"a:b", true},
                     {"\\x", false}, {"x\\y", false}, {"", false}};
    for (const Absolute& c : absolutes)
        EXPECT_EQ(is_absolute_path(c.path), c.absolute) << c.path;

    // The two backslashes that open a share path stay as they are, whatever the separator; later
    // runs of separators shrink to one.
    struct Normal {
        const char* path;
        char separator;
        const char* normal;
    } normals[] = {
        {"C:\\a//b\\\\c\\", '/', "C:/a/b/c/"},
        {"\\\\srv\\share/x", '/', "\\\\srv/share/x"},
        {"a/b", '\\', "a\\b"},
        {"", '/', ""},
    };
    for (const Normal& c : normals) {
        std::string path = c.path;
        EXPECT_EQ(normalize_path(path, c.separator), std::string(c.normal).size());
        EXPECT_EQ(path, c.normal) << c.path;
    }

    struct Dir {
        const char* path;
        const char* dir;
    } dirs[] = {{"C:\\a\\b.log", "C:/a/"}, {"b.log", ""}, {"C:\\a\\\\", "C:/a/"}, {"/b.log", "/"}};
    for (const Dir& c : dirs) {
        // Starting from junk shows that the output is replaced even when the folder part is empty.
        std::string out = "junk";
        dir_of(out, c.path, '/');
        EXPECT_EQ(out, c.dir) << c.path;
    }

    // The last two rows mark the length limit: 5 + 253 = 258 characters are joined, 5 + 254 = 259
    // are refused and the base stays untouched.
    struct Join {
        const char* base;
        std::string path;
        bool joined;
        std::string result;
    } joins[] = {
        {"C:/a/", "b.log", true, "C:/a/b.log"},
        {"C:\\a\\", "\\sub\\b.log", true, "C:/a/sub/b.log"},
        {"", "x\\y", true, "x/y"},
        {"C:/a/", std::string(253, 'x'), true, "C:/a/" + std::string(253, 'x')},
        {"C:/a/", std::string(254, 'x'), false, "C:/a/"},
    };
    for (const Join& c : joins) {
        std::string base = c.base;
        EXPECT_EQ(join_path(base, c.path, '/'), c.joined) << c.base << " + " << c.path.size();
        EXPECT_EQ(base, c.result);
    }

    std::string dir;
    module_dir(dir, -1);
    std::string expected = orva_test::exeDirectory() + "\\";
    normalize_path(expected, '/');
    EXPECT_EQ(dir, expected) << "this library is linked into the test program";
    module_dir(dir, 0);
    EXPECT_EQ(dir, expected);
    EXPECT_EQ(resolve_against_module("sub\\x.log", 0), expected + "sub/x.log");
    // A path too long to join comes back unchanged, without the module's folder.
    EXPECT_EQ(resolve_against_module(std::string(300, 'y'), 0), std::string(300, 'y'));
}

} // namespace
