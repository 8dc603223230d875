// The title rules and the browser keyword on texts of code page 936: a rule
// matches only where it begins one of the text's characters.
#include "detection/WindowTextRules.h"

#include "GbkTexts.h"

#include <gtest/gtest.h>

using namespace orva_test;

namespace {

const CodePageBytes gbk = knownCodePageBytes(kGbkCodePage);

TEST(WindowTextRulesGbk, TitleRules)
{
    struct Case {
        const char* what;
        std::string title;
        std::vector<std::string> rules;
        int expected;
    } cases[] = {
        {"奖 is not in 保存到本地", kGbkSaveToLocal, {kGbkJiang}, -1},
        {"奖 is in 大奖", kGbkDaJiang, {kGbkJiang}, 0},
        {"a later rule at a character", kGbkSaveToLocal, {kGbkJiang, "\xb1\xbe\xb5\xd8"}, 1},
        {"after a cut pair, found later", kGbkSaveToLocal + " - " + kGbkDaJiang, {kGbkJiang}, 0},
        // 腦 folds to 膞 (C4 78): a rule "x" is not found in its second byte.
        {"a folded second byte is no letter", kGbkDianNao, {"X"}, -1},
        {"both sides fold alike", "D:\\" + kGbkDianNao, {"d:\\" + kGbkDianNaoFolded}, 0},
        {"ASCII as before", "Special Offer", {"offer"}, 0},
        {"the empty rule", kGbkSaveToLocal, {""}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(findTitleRule(c.title, c.rules, gbk), c.expected) << c.what;
}

TEST(WindowTextRulesGbk, BrowserKeyword)
{
    struct Case {
        std::string className;
        bool expected;
    } cases[] = {
        {kGbkYunXing + "Internet Explorer_Server", true},
        // 腎 (C4 49) ends in the letter I: the keyword would begin inside it.
        {kGbkShen + "nternet Explorer_Server", false},
        {kGbkShen + "Internet Explorer_Server", true},
        {"Internet Explorer_Server", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(containsBrowserKeyword(c.className, gbk), c.expected) << c.className;
}

TEST(WindowTextRulesGbk, TheResultNamesTheRuleAsStored)
{
    SuspectResult result;
    EXPECT_FALSE(matchSuspectTexts(false, "", kGbkSaveToLocal, {kGbkJiang}, result, gbk));
    EXPECT_TRUE(matchSuspectTexts(false, "", kGbkDaJiang, {kGbkJiang}, result, gbk));
    EXPECT_EQ(result.m_code, SUSPECT_TITLE_RULE);
    EXPECT_EQ(result.m_text, kGbkJiang);
}

} // namespace
