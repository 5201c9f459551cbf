/*
 * Checks the password codec by its output: each text character becomes two characters of the key,
 * and random filler from the rest of the alphabet is strewn between them. The helpers rely on that
 * split, telling key characters from filler to count or strip them. The first tests pass a key
 * directly and cover the codec, its bounds and its failures; later ones cover the stored form,
 * which adds a marker for texts the plain codec can't hold. The fixture at the end reads the key
 * from the settings instead, so it needs a settings home and initialised parameters first.
 */
#include "config/Crypt.h"
#include "base/APIRegistry.h"
#include "base/Exception.h"
#include "base/Parameters.h"

#include "ConfigHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

// Kept as a literal of its own, so the codec tests need no settings home.
const QString kKey = QStringLiteral("Kp4xZr9TbW2eLh6N"); // the built-in key

// The filler characters: the alphabet without those of the key, in alphabet order.
QString Pool(const QString &key)
{
    QString pool;
    for (QChar c : TCrypt::Alphabet())
        if (!key.contains(c))
            pool += c;
    return pool;
}

// Strips filler and foreign characters alike and leaves the bare pairs that decoding works on.
QString KeyCharsOnly(const QString &scrambled, const QString &key)
{
    QString kept;
    for (QChar c : scrambled)
        if (key.contains(c))
            kept += c;
    return kept;
}

// Lengths of the filler runs: [0] before the first key character, then one after each.
std::vector<int> FillerRuns(const QString &scrambled, const QString &key)
{
    // Begins with one run, so a text without key characters still has a leading run. With p and x
    // in the key, "abpcx" gives 2, 1, 0, and n key characters always give n + 1 runs.
    std::vector<int> runs{0};
    for (QChar c : scrambled) {
        if (key.contains(c))
            runs.push_back(0);
        else
            ++runs.back();
    }
    return runs;
}

// The text starts with code 0, so it also shows that an embedded null character doesn't end a text
// early.
QString AllCodesBelow(int limit)
{
    QString text;
    for (int c = 0; c < limit; ++c)
        text += QChar(char16_t(c));
    return text;
}

// Decoding tells filler from data only by membership in the key, so no alphabet character may
// occur twice. The code range keeps them all to visible ASCII, without space. A key of 16 out of
// 64 leaves 48 for filler.
TEST(Crypt, AlphabetAndBuiltInKeyFollowTheRules)
{
    EXPECT_EQ(TCrypt::Alphabet().size(), 64);
    for (QChar c : TCrypt::Alphabet()) {
        EXPECT_EQ(TCrypt::Alphabet().count(c), 1) << c.toLatin1();
        EXPECT_TRUE(c.unicode() > 32 && c.unicode() < 127);
    }
    EXPECT_EQ(kKey.size(), 16);
    EXPECT_TRUE(TCrypt::KeyIsValid(kKey));
    EXPECT_EQ(Pool(kKey).size(), 48);
}

TEST(Crypt, TextsComeBackUnchanged)
{
    const QString texts[] = {"",
                             "a",
                             "admin",
                             QString::fromLatin1("p\xE4ss w\xF6rd \"quoted\" \\"),
                             AllCodesBelow(256),
                             QString(500, QChar('x'))};
    for (const QString &text : texts) {
        const QString scrambled = TCrypt::EncodePWDEx(text, kKey, 0, 5);
        EXPECT_EQ(TCrypt::DecodePWDEx(scrambled, kKey), text) << text.toStdString();
        // With bounds 0 and 5 the leading run has 1 to 5 characters, and each key character is
        // followed by 0 to 4. For n characters that makes at least 2n + 1 and at most 5 + 2n * 5 =
        // 10n + 5; a single "a" takes 3 to 15.
        EXPECT_GE(scrambled.size(), 2 * text.size() + 1);
        EXPECT_LE(scrambled.size(), 10 * text.size() + 5);
        EXPECT_TRUE(std::all_of(scrambled.begin(), scrambled.end(),
                                [](QChar c) { return TCrypt::Alphabet().contains(c); }));
    }
}

TEST(Crypt, CodeCharactersFollowTheRotatingKey)
{
    // 'A' = 0x41: low nibble 1 picks key[1] = 'p'; after one rotation ("NKp4x...") high nibble 4 picks 'x'.
    const QString scrambled = TCrypt::EncodePWDEx("A", kKey, 0, 0);
    // Bounds 0 and 0 leave one leading filler character and none elsewhere, so the length is fixed
    // at 1 + 2 and the key characters can be checked by position.
    ASSERT_EQ(scrambled.size(), 3);
    EXPECT_TRUE(Pool(kKey).contains(scrambled[0]));
    EXPECT_EQ(scrambled.mid(1), "px");
}

// No text means no key characters, yet at least one filler character is written, and it decodes to
// an empty text and not to the failure value. The length is random, hence the repetition.
TEST(Crypt, EmptyPasswordIsFillerOnly)
{
    for (int i = 0; i < 50; ++i) {
        const QString scrambled = TCrypt::EncodePWDEx("", kKey, 0, 5);
        ASSERT_GE(scrambled.size(), 1);
        ASSERT_LE(scrambled.size(), 5);
        EXPECT_TRUE(KeyCharsOnly(scrambled, kKey).isEmpty());
        EXPECT_EQ(TCrypt::DecodePWDEx(scrambled, kKey), "");
    }
}

// Filler lengths and characters are drawn anew for each call, so two equal results are possible
// only by a remote chance.
TEST(Crypt, EachEncodingDiffersButDecodesAlike)
{
    const QString first = TCrypt::EncodePWDEx("secret", kKey, 0, 5);
    const QString second = TCrypt::EncodePWDEx("secret", kKey, 0, 5);
    EXPECT_NE(first, second);
    EXPECT_EQ(TCrypt::DecodePWDEx(first, kKey), "secret");
    EXPECT_EQ(TCrypt::DecodePWDEx(second, kKey), "secret");
}

TEST(Crypt, FillerDoesNotMatterButAMissingKeyCharacterDoes)
{
    const QString scrambled = TCrypt::EncodePWDEx("secret", kKey, 0, 5);
    const QString bare = KeyCharsOnly(scrambled, kKey);
    EXPECT_EQ(TCrypt::DecodePWDEx(bare, kKey), "secret");
    EXPECT_EQ(TCrypt::DecodePWDEx(bare + "!? ", kKey), "secret") << "foreign characters are dropped";
    // Dropping one of the 12 key characters leaves 11, an odd number that can't form pairs.
    EXPECT_EQ(TCrypt::DecodePWDEx(bare.mid(1), kKey), TCrypt::DecodeFailure());
    EXPECT_EQ(TCrypt::DecodeFailure(), QString(QChar(1)));
}

// The keys break the rules in turn: too short, a repeated character, a character outside the
// alphabet, empty, and not ASCII. Neither call throws; encoding returns an empty text and decoding
// the failure value.
TEST(Crypt, InvalidKeysGiveTheFailureValues)
{
    const QString keys[] = {kKey.left(15), "Kp4xZr9TbW2eLh6K", "Kp4xZr9TbW2eLh6!", "", "Kp4xZr9TbW2eLh6\xE9"};
    for (const QString &key : keys) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_FALSE(TCrypt::KeyIsValid(key));
        EXPECT_EQ(TCrypt::EncodePWDEx("secret", key, 0, 5), "");
        // The input is scrambled with the valid key, because the invalid one would give an empty
        // text and leave decoding with nothing to refuse.
        EXPECT_EQ(TCrypt::DecodePWDEx(TCrypt::EncodePWDEx("secret", kKey, 0, 5), key),
                  TCrypt::DecodeFailure());
    }
}

// Swapped bounds are put in order and a negative minimum becomes 0. Then the leading run has min +
// 1 to max characters and the others min to max - 1: 7 and 3 become 3 and 7, giving 4 to 7 and 3
// to 6. Equal bounds fix the lengths at min + 1 and min.
TEST(Crypt, FillerRunsStayWithinTheNormalisedBounds)
{
    const struct
    {
        int minV, maxV;
        int leadMin, leadMax, runMin, runMax;
    } cases[] = {
        {0, 5, 1, 5, 0, 4},  // the program's bounds
        {7, 3, 4, 7, 3, 6},  // swapped
        {-4, 2, 1, 2, 0, 1}, // negative minimum raised to 0
        {2, 2, 3, 3, 2, 2},  // equal bounds: fixed lengths
        {0, 0, 1, 1, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.minV) + ".." + std::to_string(c.maxV));
        // The starting values lie outside every range, so the first draw replaces them.
        int leadLow = 1000, leadHigh = -1, runLow = 1000, runHigh = -1;
        for (int i = 0; i < 200; ++i) {
            const QString scrambled = TCrypt::EncodePWDEx("pass", kKey, c.minV, c.maxV);
            ASSERT_EQ(TCrypt::DecodePWDEx(scrambled, kKey), "pass");
            const std::vector<int> runs = FillerRuns(scrambled, kKey);
            // Four characters make eight key characters, hence one leading run and eight others.
            ASSERT_EQ(runs.size(), 9u);
            leadLow = std::min(leadLow, runs[0]);
            leadHigh = std::max(leadHigh, runs[0]);
            // Starts at 1 because run 0 is the leading one, which has its own range.
            for (std::size_t r = 1; r < runs.size(); ++r) {
                runLow = std::min(runLow, runs[r]);
                runHigh = std::max(runHigh, runs[r]);
            }
        }
        // 200 draws reach both ends of every range with overwhelming likelihood.
        EXPECT_EQ(leadLow, c.leadMin);
        EXPECT_EQ(leadHigh, c.leadMax);
        EXPECT_EQ(runLow, c.runMin);
        EXPECT_EQ(runHigh, c.runMax);
    }
}

// The low part of a code has 16 values and the high part can pick any key character, so 20
// characters reach 20 * 16 = 320 codes. The highest, 319, is 19 * 16 + 15.
TEST(Crypt, LongerKeyReachesHigherCodes)
{
    const QString key = "ABCDEFGHIJKLMNOPQRST"; // 20 characters: codes up to 319
    const QString text = AllCodesBelow(320);
    EXPECT_EQ(TCrypt::DecodePWDEx(TCrypt::EncodePWDEx(text, key, 0, 5), key), text);
}

// With 16 key characters the limit is 16 * 16 = 256. A character beyond it throws, naming its code
// and the limit, whereas an invalid key only yields an empty text.
TEST(Crypt, CharacterTheKeyCannotExpressIsRefused)
{
    try {
        TCrypt::EncodePWDEx(QString("pa") + QChar(0x20AC), kKey, 0, 5);
        FAIL() << "a character of code 8364 was accepted";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().contains("8364")) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains("below 256")) << e.Message().toStdString();
    }
}

// Texts the server may accept as passwords, and how the settings keep them.
struct StoredPasswordCase
{
    const char *what;
    QString text;
    bool marked; // false: the codec's own form, readable by earlier versions
};

// Texts with codes up to 255 keep the plain codec form. Any higher character switches the whole
// text to its UTF-8 bytes, scrambled after a marker that tells decoding which form it has.
TEST(Crypt, StoredPasswordsReadBackAndOnlyTextsAbove255AreMarked)
{
    const StoredPasswordCase cases[] = {
        {"ascii", "admin", false},
        {"latin-1", QString::fromLatin1("p\xE4ss w\xF6rd"), false},
        {"every code below 256", AllCodesBelow(256), false},
        {"polish",
         QString::fromUtf8("\xC5\x81\xC3\xB3"
                           "d\xC5\xBA-2024"),
         true}, // Łódź-2024
        {"one character above 255", QString("abc") + QChar(0x0100), true},
        {"chinese", QString::fromUtf8("\xE5\xAF\x86\xE7\xA0\x81"), true},
        {"outside the basic plane", QString::fromUtf8("key-\xF0\x9F\x94\x91"), true},
    };
    for (const StoredPasswordCase &c : cases) {
        SCOPED_TRACE(c.what);
        const QString stored = TCrypt::EncodeStoredPassword(c.text, kKey);
        EXPECT_EQ(TCrypt::DecodeStoredPassword(stored, kKey), c.text);
        EXPECT_NE(TCrypt::EncodeStoredPassword(c.text, kKey), stored) << "filler differs each time";
        EXPECT_EQ(stored.startsWith(TCrypt::Utf8Marker()), c.marked);
        // The alphabet rule is checked on the scrambled part alone, so the marker is cut off
        // first.
        const QString body = c.marked ? stored.mid(TCrypt::Utf8Marker().size()) : stored;
        EXPECT_TRUE(
            std::all_of(body.begin(), body.end(), [](QChar ch) { return TCrypt::Alphabet().contains(ch); }));
        if (!c.marked) {
            EXPECT_EQ(TCrypt::DecodePWDEx(stored, kKey), c.text) << "earlier versions read it";
        }
        // Never in the clear: neither the text nor its UTF-8 bytes appear.
        EXPECT_FALSE(stored.contains(c.text));
        // Each UTF-8 byte is turned into one character, which is how the bytes would look if they
        // had been stored unscrambled.
        EXPECT_FALSE(stored.contains(QString::fromLatin1(c.text.toUtf8())));
    }
}

// The marker promises pairs that give bytes, and bytes that give UTF-8, and each step can fail: an
// odd count, the byte 0xFF, which UTF-8 never uses, or code 0x10F = 271, which is above 255 and
// needs the longer key to be written at all.
TEST(Crypt, MarkedFormThatIsDamagedGivesTheFailureValue)
{
    const QString longKey = "ABCDEFGHIJKLMNOPQRST"; // expresses codes up to 319, which are no bytes
    const QString stored = TCrypt::EncodeStoredPassword(QString::fromUtf8("\xC5\x81\xC3\xB3"
                                                                          "d\xC5\xBA"),
                                                        kKey);
    const QString keyChars = KeyCharsOnly(stored.mid(TCrypt::Utf8Marker().size()), kKey);
    const struct
    {
        const char *what;
        QString stored, key;
    } cases[] = {
        {"odd number of key characters", TCrypt::Utf8Marker() + keyChars.mid(1), kKey},
        {"bytes that are not UTF-8",
         TCrypt::Utf8Marker() + TCrypt::EncodePWDEx(QString(QChar(0xFF)), kKey, 0, 5), kKey},
        {"a code that is no byte",
         TCrypt::Utf8Marker() + TCrypt::EncodePWDEx(QString(QChar(0x10F)), longKey, 0, 5), longKey},
        {"another key", stored, longKey},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TCrypt::DecodeStoredPassword(c.stored, c.key), TCrypt::DecodeFailure()) << c.what;
}

// Here an invalid key throws, unlike in EncodePWDEx, so a caller can't mistake an empty result for
// a stored password. A lone surrogate has no UTF-8 form and is refused as well.
TEST(Crypt, PasswordThatCannotBeStoredFailsBeforeAnythingIsWritten)
{
    const struct
    {
        QString text, key, says;
    } cases[] = {
        {QString("pa") + QChar(0xD800) + "ss", kKey, "not valid text"}, // a lone surrogate
        {"admin", kKey.left(15), "password key is not valid"},
    };
    for (const auto &c : cases) {
        try {
            TCrypt::EncodeStoredPassword(c.text, c.key);
            // ADD_FAILURE doesn't return, so the remaining case still runs.
            ADD_FAILURE() << "stored " << c.text.toStdString();
        } catch (const Exception &e) {
            EXPECT_TRUE(e.Message().contains(c.says)) << e.Message().toStdString();
        }
    }
}

// Characters are drawn without being put back, so a request for 12 out of 8 ends at 8.
TEST(Crypt, MakeRNDStringDrawsWithoutRepetition)
{
    const QString chars = "abcdefgh";
    const struct
    {
        int count, expectedSize;
    } cases[] = {{0, 0}, {3, 3}, {8, 8}, {12, 8}};
    for (const auto &c : cases) {
        const QString drawn = TCrypt::MakeRNDString(chars, c.count);
        EXPECT_EQ(drawn.size(), c.expectedSize);
        for (QChar ch : drawn) {
            EXPECT_TRUE(chars.contains(ch));
            EXPECT_EQ(drawn.count(ch), 1);
        }
    }
    // Every position can be drawn first.
    QString firsts;
    // With 8 characters, the chance that 400 draws miss one of them is practically nil.
    for (int i = 0; i < 400; ++i) {
        const QChar first = TCrypt::MakeRNDString(chars, 1)[0];
        if (!firsts.contains(first))
            firsts += first;
    }
    EXPECT_EQ(firsts.size(), chars.size());
}

// For the tests in which the key comes from the settings. The parameters are initialised only once
// the temporary home is known to be valid.
class CryptKeySettingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FHome.isValid());
        InitPictoraParameters();
    }
    TScopedConfigHome FHome;
};

TEST_F(CryptKeySettingTest, BuiltInKeyWhenTheSettingIsMissing)
{
    EXPECT_EQ(TCrypt::PasswordSecurityString(), TCrypt::DefaultPasswordSecurityString());
}

TEST_F(CryptKeySettingTest, StoredKeyIsUsed)
{
    const QString key = "zyxwvutsrqponmlk";
    // The key is looked up at each call, so a value written now takes effect in the next line.
    TAPIRegistry::SetString(SettingsFolder, TCrypt::PasswordSecurityStringKey(), key);
    EXPECT_EQ(TCrypt::PasswordSecurityString(), key);
    const QString scrambled = TCrypt::EncodePWDEx("admin", TCrypt::PasswordSecurityString(), 0, 5);
    EXPECT_EQ(TCrypt::DecodePWDEx(scrambled, key), "admin");
    // A wrong key may give garbage or the failure value, so only the difference is checked.
    EXPECT_NE(TCrypt::DecodePWDEx(scrambled, TCrypt::DefaultPasswordSecurityString()), "admin");
}

// A stored key that breaks the rules is an error and never replaced silently by the built-in one.
// The message must name the setting and tell the user the way out.
TEST_F(CryptKeySettingTest, StoredKeyBreakingTheRulesFails)
{
    TAPIRegistry::SetString(SettingsFolder, TCrypt::PasswordSecurityStringKey(), "short-key");
    try {
        TCrypt::PasswordSecurityString();
        FAIL() << "an invalid key was accepted";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().contains("\"password-security-string\"")) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains("delete it to use the built-in key")) << e.Message().toStdString();
    }
}

} // namespace
