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

} // namespace

void TCommandLine::Read(const QStringList &arguments, TCommandLineOptions &options)
{
    struct TextOption
    {
        const char *key;
        QString TCommandLineOptions::*field;
    };
    struct NumberOption
    {
        const char *key;
        int TCommandLineOptions::*field;
    };
    static const TextOption textOptions[] = {{"card_type=", &TCommandLineOptions::card_type},
                                             {"card_format=", &TCommandLineOptions::card_format}};
    static const NumberOption numberOptions[] = {{"port=", &TCommandLineOptions::rdw125_port},
                                                 {"baudrate=", &TCommandLineOptions::rdw125_baudrate},
                                                 {"databits=", &TCommandLineOptions::rdw125_databits},
                                                 {"stopbits=", &TCommandLineOptions::rdw125_stopbits},
                                                 {"parity=", &TCommandLineOptions::rdw125_parity}};

    for (const QString &argument : arguments) {
        for (const TextOption &option : textOptions) {
            const QString value = ValueAfter(argument, option.key);
            if (!value.isNull())
                options.*option.field = value;
        }
        for (const NumberOption &option : numberOptions) {
            const QString value = ValueAfter(argument, option.key);
            if (!value.isNull())
                options.*option.field = DecimalValue(option.key, value);
        }
    }
}
