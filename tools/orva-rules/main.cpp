// orva-rules: the administrators' tool for rule files.
#include "Commands.h"

#include "Codepage.h"

#include <iostream>
#include <string>
#include <vector>

#ifdef _WIN32
#  include <windows.h>

#  include <shellapi.h>

#  include <fcntl.h>
#  include <io.h>

#  include <memory>
#endif

namespace {

#ifdef _WIN32

struct LocalFreeDeleter {
    void operator()(LPWSTR* memory) const { LocalFree(memory); }
};

// The arguments as the system holds them, in Unicode, then in UTF-8. The
// ANSI form that main is given has already replaced every character that
// the machine's code page cannot write (Chinese on a machine of code page
// 1252) by "?", which would then be judged as a path of its own.
bool unicodeArguments(std::vector<std::string>& args, std::ostream& err)
{
    int count = 0;
    const std::unique_ptr<LPWSTR, LocalFreeDeleter> argv(CommandLineToArgvW(GetCommandLineW(), &count));
    if (!argv) {
        err << "orva-rules: the command line cannot be read\n";
        return false;
    }
    for (int i = 1; i < count; ++i) {
        std::string arg;
        if (!wideToUtf8(argv.get()[i], arg)) {
            err << "orva-rules: argument " << i << " is not valid Unicode\n";
            return false;
        }
        args.push_back(arg);
    }
    return true;
}

#endif

} // namespace

int main(int argc, char** argv)
{
#ifdef _WIN32
    // JSON on standard input is taken byte for byte.
    _setmode(_fileno(stdin), _O_BINARY);
    (void)argc;
    (void)argv;
    std::vector<std::string> args;
    if (!unicodeArguments(args, std::cerr))
        return kExitUsage;
    // Text for people goes out in the ANSI code page, as the console and a
    // redirected file expect it.
    return runOrvaRules(args, std::cin, std::cout, std::cerr, kUtf8Codepage, GetACP());
#else
    // Linux passes arguments as the bytes typed, UTF-8 in every locale the
    // tool is meant for.
    const std::vector<std::string> args(argv + 1, argv + argc);
    return runOrvaRules(args, std::cin, std::cout, std::cerr, kUtf8Codepage, kUtf8Codepage);
#endif
}
