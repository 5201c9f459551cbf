/*
 * Pins down how Exception::Excerpt shortens text: up to the limit it stays whole, beyond it the
 * start is kept, followed by an ellipsis and the full length. QString and UTF-8 std::string input
 * must give the same result.
 */
#include "base/Exception.h"

#include <gtest/gtest.h>
#include <string>

namespace {

const QString Ellipsis = QStringLiteral("\u2026");

TEST(ExceptionExcerpt, ShortTextStaysWholeAndLongTextIsCutAndMarked)
{
    const QString sixty(60, QLatin1Char('a'));
    EXPECT_EQ(Exception::Excerpt(sixty), sixty);
    EXPECT_EQ(Exception::Excerpt(std::string(60, 'a')), sixty);

    const QString million(1000000, QLatin1Char('x'));
    const QString expected = QString(60, QLatin1Char('x')) + Ellipsis + " (1000000 characters)";
    EXPECT_EQ(Exception::Excerpt(million), expected);
    EXPECT_EQ(Exception::Excerpt(std::string(1000000, 'x')), expected);
    EXPECT_EQ(Exception::Excerpt(QStringView(u"abcdef"), 3), "abc" + Ellipsis + " (6 characters)");
}

TEST(ExceptionExcerpt, CountsAndCutsWholeCharacters)
{
    // "é" takes two UTF-8 bytes, the clef four bytes and two UTF-16 units.
    const QString clef = QString::fromUtf8("\xF0\x9D\x84\x9E");
    std::string accents;
    for (int i = 0; i < 70; ++i)
        accents += "\xC3\xA9";
    EXPECT_EQ(Exception::Excerpt(accents), QString(60, QChar(0xE9)) + Ellipsis + " (70 characters)");

    // 59 letters, 2 units for the clef and 4 letters make 65. A cut after 60 units would split the
    // clef, so 59 letters are kept.
    const QString split = QString(59, QLatin1Char('a')) + clef + QStringLiteral("tail");
    const QString kept = QString(59, QLatin1Char('a')) + Ellipsis + " (65 characters)";
    EXPECT_EQ(Exception::Excerpt(split), kept) << "half of the clef is dropped";
    EXPECT_EQ(Exception::Excerpt(split.toStdString()), kept);
}

} // namespace
