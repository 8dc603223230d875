// orva-rules: the administrators' tool for rule files.
#include "Commands.h"

#include "Codepage.h"

#include <iostream>
#include <string>
#include <vector>

#ifdef _WIN32
#  include <windows.h>

#  include <fcntl.h>
#  include <io.h>
#endif

namespace {

// The code page of the command line and of the terminal: the ANSI code page
// on Windows, UTF-8 elsewhere.
unsigned terminalCodepage()
{
#ifdef _WIN32
    return GetACP();
#else
    return kUtf8Codepage;
#endif
}

} // namespace

int main(int argc, char** argv)
{
#ifdef _WIN32
    // JSON on standard input is taken byte for byte.
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    const std::vector<std::string> args(argv + 1, argv + argc);
    return runOrvaRules(args, std::cin, std::cout, std::cerr, terminalCodepage());
}
