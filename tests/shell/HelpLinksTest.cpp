/*
 * Checks how a help-links setting, JSON text holding an array of objects, becomes a list of
 * captions with their links. The second argument is a suffix to the member names, so one array can
 * serve several languages. Text that is no JSON array gives no value at all, whereas an array
 * without a usable element gives an empty list.
 */
#include "shell/HelpLinks.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

// Joins each pair as "caption|link", so one comparison checks count, order and both parts.
QStringList Captions(const std::vector<THelpLink> &links)
{
    QStringList captions;
    for (const THelpLink &link : links)
        captions << link.caption + "|" + link.link;
    return captions;
}

TEST(HelpLinks, BadSettingGivesNoMenu)
{
    for (const char *setting :
         {"", "  ", "not json", "{\"name_\": \"a\", \"url_\": \"b\"}", "[1,", "\"text\""})
        EXPECT_FALSE(ParseHelpLinks(setting, "").has_value()) << setting;
}

TEST(HelpLinks, ElementsInOrderFaultyOnesSkipped)
{
    // Of the eight elements, only the first and the last hold both members as strings.
    const QString setting = R"([{"name_": "Manual", "url_": "https://example.org/manual"},
                                {"name_": "No link"},
                                {"url_": "https://example.org/orphan"},
                                {"name_": 5, "url_": "https://example.org/five"},
                                "text", 7, null,
                                {"name_": "Vídeo", "url_": "https://example.org/video", "extra": 1}])";
    const auto links = ParseHelpLinks(setting, "");
    ASSERT_TRUE(links.has_value());
    EXPECT_EQ(Captions(*links), QStringList({"Manual|https://example.org/manual",
                                             QString::fromUtf8("Vídeo|https://example.org/video")}));
    EXPECT_TRUE(ParseHelpLinks("[]", "")->empty());
}

TEST(HelpLinks, LanguageChoosesTheMembers)
{
    const QString setting = R"([{"name_ENG": "Manual", "url_ENG": "en.html",
                                 "name_ESP": "Manual ES", "url_ESP": "es.html", "name_": "x", "url_": "y"}])";
    EXPECT_EQ(Captions(*ParseHelpLinks(setting, "ESP")), QStringList({"Manual ES|es.html"}));
    EXPECT_EQ(Captions(*ParseHelpLinks(setting, "ENG")), QStringList({"Manual|en.html"}));
    // The plain members are no fallback for an unknown suffix.
    EXPECT_TRUE(ParseHelpLinks(setting, "CAT")->empty());
}

} // namespace
