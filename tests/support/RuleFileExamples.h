// Two rule files as the library writes them, byte for byte: a fresh model,
// and one with a rule in every list. Header-only, since the store's tests
// build natively too, without the Windows test support.
#ifndef ORVA_TESTS_RULEFILEEXAMPLES_H
#define ORVA_TESTS_RULEFILEEXAMPLES_H

#include <string>

namespace orva_test {

// The empty model: blocking off, no rules.
const std::string kExample1 =
    "22 serialization::archive 18 0 1 0\r\n"
    "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0  0  -1\r\n";

// Two folder rules, a white-list name, a suspected rule, a client white-list
// path, a version text and black-list mode.
const std::string kExample2 =
    "22 serialization::archive 18 0 1 0\r\n"
    "0 0 0 2 0 0 0 3 abc 0 0 1 3 abc 0 0 0 0 3 def 0 3 def 2 0 5 x.exe 5 y.exe 1 0 5 a.exe "
    "1 0 9 Ad Window 0 0 1 0 14 c:\\tools\\t.exe 3 1.0 0  0\r\n";

} // namespace orva_test

#endif
