// The self-test's own folder in the temporary folder: a copy of the
// self-test and of the DLL (with the C++ runtime's DLLs where the build
// needs them), so that the library's rules and log there are the self-test's
// and the real host's are never touched; a black-listed copy in "Blocked"
// and a second host's copy in "shared".
#ifndef ORVA_SELFTEST_SELFTESTFOLDER_H
#define ORVA_SELFTEST_SELFTESTFOLDER_H

#include <string>

class SelftestFolder
{
public:
    SelftestFolder() = default;
    SelftestFolder(const SelftestFolder&) = delete;
    SelftestFolder& operator=(const SelftestFolder&) = delete;

    // Makes the folder in base (the work folder) and its copies from the
    // files beside the running self-test; false with the reason in error.
    bool make(const std::string& base, std::string& error);
    const std::string& path() const { return m_path; }
    std::string hostExe() const;
    // Removes the folder and everything in it, trying again for a few
    // seconds while the system still holds a file of an ended program;
    // false when something is left.
    bool remove();

private:
    bool copyProgram(const std::string& from, const std::string& toFolder, const std::string& exeName,
                     std::string& error);

    std::string m_path;
};

// path without one trailing backslash, if it ends in one. Only a backslash
// that is a character of its own counts: in code page 936 the byte 0x5C is
// also the second byte of characters such as \xdf\x5c.
std::string withoutTrailingBackslash(const std::string& path);

// The long form of a path (a temporary folder may be given in 8.3 form,
// while the system names a program's image by its long path).
std::string longPathOf(const std::string& path);

#endif
