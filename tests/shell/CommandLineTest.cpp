#include "shell/CommandLine.h"
#include "base/Exception.h"

#include <gtest/gtest.h>

namespace {

struct CommandLineCase
{
    const char *title;
    QStringList arguments;
    TCommandLineOptions expected;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const CommandLineCase &c, std::ostream *os)
{
    *os << c.title;
}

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
        CommandLineCase{"NegativeNumber", {"stopbits=-1"}, Options("", "", 3, 9600, 8, -1, 0)}),
    [](const ::testing::TestParamInfo<CommandLineCase> &info) { return std::string(info.param.title); });

TEST(CommandLine, DevicePathNamesThePortBesideItsNumber)
{
    TCommandLineOptions options;
    TCommandLine::Read({"port=4", "device=/dev/ttyUSB0"}, options);
    EXPECT_EQ(options.rdw125_device, "/dev/ttyUSB0");
    EXPECT_EQ(options.rdw125_port, 4);
    EXPECT_TRUE(TCommandLineOptions().rdw125_device.isEmpty());
}

TEST(CommandLine, FirstOccurrenceWithNonNumberRestIsAnError)
{
    // "parity=1parity=2" takes "1parity=2" as the value of the first occurrence.
    TCommandLineOptions options;
    EXPECT_THROW(TCommandLine::Read({"parity=1parity=2"}, options), Exception);
}

TEST(CommandLine, NonIntegerValueIsAReadableErrorAndKeepsWhatWasRead)
{
    struct
    {
        QString argument;
    } bad[] = {{"port=COM3"}, {"baudrate=9600.0"}, {"databits="}, {"stopbits=0x0A"}, {"parity=99999999999"}};
    for (const auto &c : bad) {
        TCommandLineOptions options;
        try {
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

} // namespace
