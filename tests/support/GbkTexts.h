// Texts of code page 936 (GBK) whose bytes trip a byte-by-byte reading: a
// second byte that is a backslash or a letter, a character's bytes that
// appear across two others. Header-only, for the native tests too.
#ifndef ORVA_TESTS_GBKTEXTS_H
#define ORVA_TESTS_GBKTEXTS_H

#include <string>

namespace orva_test {

// "運動": 運 is DF 5C, a backslash as second byte; 動 is 84 D3.
const std::string kGbkYunDong = "\xdf\x5c\x84\xd3";
const std::string kGbkYun = "\xdf\x5c";
const std::string kGbkDong = "\x84\xd3";
// "奖" (BD B1) and "大奖" (B4 F3 BD B1).
const std::string kGbkJiang = "\xbd\xb1";
const std::string kGbkDaJiang = "\xb4\xf3\xbd\xb1";
// "保存到本地" (save to local disk): B1 A3 B4 E6 B5 BD B1 BE B5 D8, which
// holds BD B1 across 到 and 本.
const std::string kGbkSaveToLocal = "\xb1\xa3\xb4\xe6\xb5\xbd\xb1\xbe\xb5\xd8";
// "電腦": 腦 is C4 58, an upper-case X as second byte; folded byte by byte
// it reads "電膞" (C4 78).
const std::string kGbkDianNao = "\xeb\x8a\xc4\x58";
const std::string kGbkDianNaoFolded = "\xeb\x8a\xc4\x78";
// "腎" (C4 49): its second byte is the letter I.
const std::string kGbkShen = "\xc4\x49";
// "运行" (D4 CB D0 D0).
const std::string kGbkYunXing = "\xd4\xcb\xd0\xd0";

} // namespace orva_test

#endif
