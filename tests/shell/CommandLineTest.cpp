/*
 * Checks how TCommandLine turns argument lists into reader options and into print options. Read
 * looks for "key=" texts inside arguments and fills a TCommandLineOptions that starts with default
 * values, while PrintCommandAt finds where the print command begins, and Read ignores what follows
 * it. ReadPrint parses the print command's own options and UserIds expands lists and ranges of
 * ids. Faulty input is expected to throw an Exception whose message names the mistake, so the
 * failure tests compare message fragments. Tables hold most cases, each run starting from fresh
 * options.
 */
#include "shell/CommandLine.h"
#include "base/Exception.h"

#include <gtest/gtest.h>

namespace {

struct CommandLineCase
{
    // Becomes the suffix of the test's name, so it must be unique and hold only letters, digits
    // and underscores.
    const char *title;
    QStringList arguments;
    TCommandLineOptions expected;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const CommandLineCase &c, std::ostream *os)
{
    *os << c.title;
}

// Builds the expected options by position. The device path comes last and stays empty, because the
// table test doesn't compare it.
TCommandLineOptions Options(QString card_type, QString card_format, int port, int baudrate, int databits,
                            int stopbits, int parity)
{
    return {card_type, card_format, port, baudrate, databits, stopbits, parity, QString()};
}

class CommandLineCases : public ::testing::TestWithParam<CommandLineCase>
{
};

TEST_P(CommandLineCases, ReadsEveryKey)
{
    // Starts from the defaults, so keys missing from the arguments are expected to keep them: 3,
    // 9600, 8, 10 and 0 for the numbers.
    TCommandLineOptions options;
    TCommandLine::Read(GetParam().arguments, options);
    const TCommandLineOptions &expected = GetParam().expected;
    EXPECT_EQ(options.card_type, expected.card_type);
    EXPECT_EQ(options.card_format, expected.card_format);
    EXPECT_EQ(options.rdw125_port, expected.rdw125_port);
    EXPECT_EQ(options.rdw125_baudrate, expected.rdw125_baudrate);
    EXPECT_EQ(options.rdw125_databits, expected.rdw125_databits);
    EXPECT_EQ(options.rdw125_stopbits, expected.rdw125_stopbits);
    EXPECT_EQ(options.rdw125_parity, expected.rdw125_parity);
}

// A key counts wherever it stands in an argument, so "--port=12" sets the port. Between arguments
// the last one wins, and an empty text value clears an earlier one. In AfterPrint, "port=COM3"
// would be an error if it were read; it is passed over because print follows --demo. In
// PrintNotFirst, print follows another argument, so it is no command and "port=5" still applies.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineCases,
    ::testing::Values(
        CommandLineCase{"NoArguments", {}, Options("", "", 3, 9600, 8, 10, 0)},
        CommandLineCase{"UnrelatedArguments", {"--demo", "hello"}, Options("", "", 3, 9600, 8, 10, 0)},
        CommandLineCase{"AllSeven",
                        {"card_type=Q5", "card_format=H10:8:4", "port=7", "baudrate=19200", "databits=7",
                         "stopbits=15", "parity=2"},
                        Options("Q5", "H10:8:4", 7, 19200, 7, 15, 2)},
        // "port=" is found inside another key's value, and the text key keeps the whole rest.
        CommandLineCase{
            "KeyInsideLongerText", {"card_type=Q5port=4"}, Options("Q5port=4", "", 4, 9600, 8, 10, 0)},
        CommandLineCase{"KeyAfterPrefix", {"--port=12"}, Options("", "", 12, 9600, 8, 10, 0)},
        CommandLineCase{"LaterArgumentWins",
                        {"port=5", "card_type=A", "port=6", "card_type=B"},
                        Options("B", "", 6, 9600, 8, 10, 0)},
        CommandLineCase{"EmptyTextValue", {"card_type=Q5", "card_type="}, Options("", "", 3, 9600, 8, 10, 0)},
        CommandLineCase{"NegativeNumber", {"stopbits=-1"}, Options("", "", 3, 9600, 8, -1, 0)},
        // The print command's arguments are its own: a filter text is no reader key.
        CommandLineCase{"AfterPrint",
                        {"--demo", "print", "--filter", "port=COM3", "card_type=Q5"},
                        Options("", "", 3, 9600, 8, 10, 0)},
        CommandLineCase{"PrintNotFirst",
                        {"card_type=print", "print", "port=5"},
                        Options("print", "", 5, 9600, 8, 10, 0)}),
    [](const ::testing::TestParamInfo<CommandLineCase> &info) { return std::string(info.param.title); });

TEST(CommandLine, DevicePathNamesThePortBesideItsNumber)
{
    TCommandLineOptions options;
    // Both keys are given to show that neither replaces the other.
    TCommandLine::Read({"port=4", "device=/dev/ttyUSB0"}, options);
    EXPECT_EQ(options.rdw125_device, "/dev/ttyUSB0");
    EXPECT_EQ(options.rdw125_port, 4);
    EXPECT_TRUE(TCommandLineOptions().rdw125_device.isEmpty());
}

TEST(CommandLine, FirstOccurrenceWithNonNumberRestIsAnError)
{
    // "parity=1parity=2" takes "1parity=2" as the value of the first occurrence.
    TCommandLineOptions options;
    // Within one argument the first occurrence counts, unlike between arguments, where the last
    // one does. Its value runs to the end of the argument and is not a number.
    EXPECT_THROW(TCommandLine::Read({"parity=1parity=2"}, options), Exception);
}

TEST(CommandLine, NonIntegerValueIsAReadableErrorAndKeepsWhatWasRead)
{
    // Numbers must be whole and decimal: letters, a fraction, a hex prefix and a value too large
    // for a 32-bit int all fail. An empty value fails too, though text keys accept one.
    struct
    {
        QString argument;
    } bad[] = {{"port=COM3"}, {"baudrate=9600.0"}, {"databits="}, {"stopbits=0x0A"}, {"parity=99999999999"}};
    for (const auto &c : bad) {
        TCommandLineOptions options;
        try {
            // The faulty option stands between two good ones, so the checks after the catch can
            // tell what was read before the failure from what was never reached.
            TCommandLine::Read({"card_type=Q5", c.argument, "card_format=late"}, options);
            ADD_FAILURE() << "no failure for " << c.argument.toStdString();
        } catch (const Exception &e) {
            EXPECT_TRUE(e.Message().contains(c.argument)) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains("decimal number")) << e.Message().toStdString();
        }
        EXPECT_EQ(options.card_type, "Q5");
        EXPECT_EQ(options.card_format, "") << "reading stops at the faulty option";
    }
}

TEST(PrintCommand, StandsFirstOrAfterTheDemoOnly)
{
    // The result is the index of "print" in the list, or -1 when there is no print command. Only
    // "--demo" may stand before it.
    EXPECT_EQ(TCommandLine::PrintCommandAt({"print", "--pdf", "a.pdf"}), 0);
    EXPECT_EQ(TCommandLine::PrintCommandAt({"--demo", "print"}), 1);
    EXPECT_EQ(TCommandLine::PrintCommandAt({"--quit-after-load", "print"}), -1);
    EXPECT_EQ(TCommandLine::PrintCommandAt({"card_type=Q5", "print"}), -1);
    EXPECT_EQ(TCommandLine::PrintCommandAt({}), -1);
}

TEST(PrintCommand, ReadsEachOptionInBothSpellings)
{
    // The id text expands from left to right: 7, then 3 to 5, then a second 4 that is dropped. The
    // space after the comma is ignored.
    const TPrintOptions spaced =
        TCommandLine::ReadPrint({"--template", "badge 2", "--users", "7, 3-5,4", "--pdf", "out/cards.pdf",
                                 "--one-file-per-card", "--sides", "front", "--demo"});
    EXPECT_EQ(spaced.templateName, "badge 2");
    EXPECT_EQ(spaced.userIds, QStringList({"7", "3", "4", "5"})) << "in the order given, each once";
    EXPECT_FALSE(spaced.byFilter);
    EXPECT_EQ(spaced.pdf, "out/cards.pdf");
    EXPECT_TRUE(spaced.onePerCard);
    EXPECT_TRUE(spaced.frontOnly);
    EXPECT_TRUE(spaced.demo);

    // The joined form splits at the first "=", so the template name keeps its own "=" and becomes
    // "a=b".
    const TPrintOptions joined =
        TCommandLine::ReadPrint({"--template=a=b", "--filter=", "--pdf=x.pdf", "--sides=both"});
    EXPECT_EQ(joined.templateName, "a=b");
    // Separates an empty filter, which is a valid choice, from a missing one.
    EXPECT_TRUE(joined.byFilter);
    EXPECT_EQ(joined.filter, "") << "an empty filter shows every user, as in the list";
    EXPECT_EQ(joined.pdf, "x.pdf");
    EXPECT_FALSE(joined.onePerCard);
    EXPECT_FALSE(joined.frontOnly);
    EXPECT_FALSE(joined.demo);
}

TEST(PrintCommand, AMistakeSaysWhatIsWrong)
{
    // Complete except for the choice of users, so it fails when used alone. Rows that add one
    // valid choice fail only for the mistake they add.
    const QStringList good = {"--template", "t", "--pdf", "p.pdf"};
    // A leading minus is no range with an open start, and an empty entry between commas is an
    // error, not skipped. The limit counts all ranges together: 1-600000 gives 600000 ids and
    // 700000-1300000 gives 600001, so neither is too long alone, but the sum of 1200001 is.
    const struct
    {
        QStringList arguments;
        const char *said;
    } cases[] = {
        {good, "either --users"},
        {good + QStringList{"--users", "1", "--filter", "x"}, "either --users"},
        {{"--users", "1", "--pdf", "p.pdf"}, "--template NAME"},
        {{"--template", "t", "--users", "1"}, "--pdf FILE"},
        {good + QStringList{"--users"}, "--users needs a value"},
        {good + QStringList{"--users", "1", "--sides", "back"}, "\"front\" or \"both\", not \"back\""},
        {good + QStringList{"--users", "1", "--copies", "2"}, "\"--copies\" is not an option"},
        {good + QStringList{"--users", "1", "extra"}, "\"extra\" is not an option"},
        {good + QStringList{"--users", "1,x"}, "--users \"x\" is not a user id"},
        {good + QStringList{"--users", "1,,2"}, "--users \"\" is not a user id"},
        {good + QStringList{"--users", "-3"}, "--users \"-3\" is not a user id"},
        {good + QStringList{"--users", "+3"}, "--users \"+3\" is not a user id"},
        {good + QStringList{"--users", "5-x"}, "--users \"5-x\" is not a user id"},
        {good + QStringList{"--users", "12-9"}, "\"12-9\" ends before it begins"},
        {good + QStringList{"--users", "1-99999999999"}, "more than 1000000 users"},
        {good + QStringList{"--users", "1-600000,700000-1300000"}, "more than 1000000 users"},
    };
    for (const auto &c : cases) {
        try {
            TCommandLine::ReadPrint(c.arguments);
            ADD_FAILURE() << "no failure for " << c.arguments.join(' ').toStdString();
        } catch (const Exception &e) {
            // Every message must name the command and point to the help, whatever the mistake.
            EXPECT_TRUE(e.Message().startsWith("pictora print: ")) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(c.said)) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains("pictora --help")) << e.Message().toStdString();
        }
    }
}

TEST(PrintCommand, UserIdsTakeRangesAtTheirEnds)
{
    // Both ends of a range belong to it, so 9-12 gives four ids and 4-4 gives one.
    EXPECT_EQ(TCommandLine::UserIds("1,5,9-12"), QStringList({"1", "5", "9", "10", "11", "12"}));
    EXPECT_EQ(TCommandLine::UserIds("4-4"), QStringList({"4"}));
    EXPECT_EQ(TCommandLine::UserIds("007"), QStringList({"7"})) << "as the server writes its ids";
    // Larger than a signed 32-bit int can hold, so ids need a wider type while they are parsed.
    EXPECT_EQ(TCommandLine::UserIds("4294967294"), QStringList({"4294967294"}));
    // Exactly at the limit, which is still accepted; one more id would be refused.
    EXPECT_EQ(TCommandLine::UserIds("1-1000000").size(), 1000000);
}

} // namespace
