/*
 * Checks how a card number is put together from a pattern such as 12XXXY. The digits in front are
 * the header, the X places hold the user id and the Y places the sub-id; the three parts are
 * joined as text and then turned into one number. The remaining tests feed each step input that it
 * must refuse with an exception.
 */
#include "encoder/CardNumber.h"
#include "base/Exception.h"

#include <gtest/gtest.h>

namespace {

TEST(CardFormat, SplitsThePatternAndComposesTheNumber)
{
    const struct
    {
        const char *pattern;
        const char *userId;
        int subId;
        const char *header, *idPart;
        int lenId, lenSubId;
        qint64 number;
    } cases[] = {
        {"12XXXY", "42", 0, "12", "042", 3, 1, 120420},
        {"12XXXY", "42", 3, "12", "042", 3, 1, 120423},
        {"12XXXY", "12345", 9, "12", "12345", 3, 1, 12123459}, // a longer id is written whole
        {"XXXXYY", "7", 5, "", "0007", 4, 2, 705},             // leading zeros vanish in the number
        {"9XY", "0", 0, "9", "0", 1, 1, 900},
        {"1XXXXXXXXXXYY", "1", 2, "1", "0000000001", 10, 2, 1000000000102},
    };
    for (const auto &c : cases) {
        const TCardFormat format(c.pattern);
        EXPECT_EQ(format.Header(), c.header) << c.pattern;
        EXPECT_EQ(format.card_len_id(), c.lenId) << c.pattern;
        EXPECT_EQ(format.card_len_subid(), c.lenSubId) << c.pattern;
        EXPECT_EQ(format.IdPart(c.userId), c.idPart) << c.pattern << " " << c.userId;
        // For XXXXYY, user 7 and sub-id 5 this joins "", "0007" and "05" to "000705", which is
        // 705.
        EXPECT_EQ(TCardFormat::Number(format.Header() + format.IdPart(c.userId) + format.SubIdPart(c.subId)),
                  c.number)
            << c.pattern << " " << c.userId;
    }
}

TEST(CardFormat, PatternsThatMakeNoNumberAreRefused)
{
    // Among them: no Y, no X, a Y before the X, a letter in the header, and lower-case places.
    for (const char *pattern : {"", "12XXX", "12YYY", "12YXX", "A1XXY", "x2XXY", "12xxxy"}) {
        try {
            TCardFormat format(pattern);
            ADD_FAILURE() << pattern << " was accepted";
        } catch (const Exception &e) {
            EXPECT_TRUE(e.Message().contains("card_format=12XXXY")) << e.Message().toStdString();
        }
    }
}

TEST(CardFormat, UserIdsThatAreNoWholeNumberAreRefused)
{
    const TCardFormat format("12XXXY");
    // The last one is all digits but too large for 64 bits.
    for (const char *userId : {"", "ana1", "-4", "4.0", "99999999999999999999"})
        EXPECT_THROW(format.IdPart(userId), Exception) << userId;
}

TEST(CardFormat, NumbersBeyondFortyBitsAreRefused)
{
    // The largest forty-bit value, 2^40 - 1, is still accepted; the next one opens the refused
    // list.
    EXPECT_EQ(TCardFormat::Number("1099511627775"), 1099511627775);
    for (const char *digits : {"1099511627776", "99999999999999999999", "", "12a", "-1", "+5"}) {
        try {
            TCardFormat::Number(digits);
            ADD_FAILURE() << digits << " was accepted";
        } catch (const Exception &e) {
            EXPECT_TRUE(e.Message().contains("1099511627775")) << e.Message().toStdString();
        }
    }
}

} // namespace
