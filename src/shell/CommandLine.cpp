#include "shell/CommandLine.h"

#include "base/Exception.h"

namespace {

int DecimalValue(const QString &key, const QString &value)
{
    bool ok = false;
    const int number = value.toInt(&ok, 10);
    if (!ok)
        throw Exception("Command line option \"" + key + value + "\": '" + value +
                        "' is not a valid integer value. Start the program again with a decimal number "
                        "after \"" +
                        key + "\".");
    return number;
}

// The rest of the argument after the first occurrence of key, or a null string.
QString ValueAfter(const QString &argument, const QString &key)
{
    const int at = argument.indexOf(key);
    if (at < 0)
        return QString();
    const QString value = argument.mid(at + key.size());
    return value.isNull() ? QString("") : value;
}

struct TextOption
{
    const char *key;
    QString TCommandLineOptions::*field;
    const char *meaning;
};
struct NumberOption
{
    const char *key;
    int TCommandLineOptions::*field;
    const char *meaning;
};
const TextOption TextOptions[] = {
    {"card_type=", &TCommandLineOptions::card_type, "card type; shows the card column of the user list"},
    {"card_format=", &TCommandLineOptions::card_format, "card number format of the assign-card dialog"},
    {"device=", &TCommandLineOptions::rdw125_device,
     "serial device path of the card reader/writer, instead of port="}};
const NumberOption NumberOptions[] = {
    {"port=", &TCommandLineOptions::rdw125_port,
     "card reader/writer port: COMN on Windows, /dev/ttyS(N-1) elsewhere"},
    {"baudrate=", &TCommandLineOptions::rdw125_baudrate, "bits per second"},
    {"databits=", &TCommandLineOptions::rdw125_databits, "data bits"},
    {"stopbits=", &TCommandLineOptions::rdw125_stopbits,
     "stop bits in tenths: 10 one, 15 one and a half, any other two"},
    {"parity=", &TCommandLineOptions::rdw125_parity, "0 none, 1 odd, 2 even, 3 mark, any other space"}};

QString HelpLine(const QString &key, const char *meaning, const QString &defaultValue)
{
    return "  " + key.leftJustified(17) + " " + meaning + " (default: " + defaultValue + ")\n";
}

} // namespace

void TCommandLine::Read(const QStringList &arguments, TCommandLineOptions &options)
{
    for (const QString &argument : arguments) {
        for (const TextOption &option : TextOptions) {
            const QString value = ValueAfter(argument, option.key);
            if (!value.isNull())
                options.*option.field = value;
        }
        for (const NumberOption &option : NumberOptions) {
            const QString value = ValueAfter(argument, option.key);
            if (!value.isNull())
                options.*option.field = DecimalValue(option.key, value);
        }
    }
}

QString TCommandLine::KeysHelp()
{
    const TCommandLineOptions defaults;
    QString help;
    for (const TextOption &option : TextOptions) {
        const QString value = defaults.*option.field;
        help += HelpLine(QString(option.key) + "TEXT", option.meaning, value.isEmpty() ? "none" : value);
    }
    for (const NumberOption &option : NumberOptions)
        help += HelpLine(QString(option.key) + "N", option.meaning, QString::number(defaults.*option.field));
    return help;
}
