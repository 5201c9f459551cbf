/*
 * Reads two separate forms of command line. Read looks for "key=value" reader options, driven by
 * two tables that KeysHelp also prints, so a new key needs one new row. PrintCommandAt finds the
 * print command, where Read stops; the arguments after it go to ReadPrint, which is strict and
 * raises on anything it does not know. Mistakes in either form are reported by throwing Exception
 * with a text meant for the user.
 */
#include "shell/CommandLine.h"

#include "base/Exception.h"

#include <QSet>

namespace {

// The whole value must be a number that fits an int, so "baudrate=" and "baudrate=96x" both raise.
// The key carries its "=", which lets the message repeat the option as typed.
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
    // The key may stand anywhere, so "port=4", "-port=4" and "/port=4" all give "4".
    const int at = argument.indexOf(key);
    if (at < 0)
        return QString();
    const QString value = argument.mid(at + key.size());
    // Null is kept for "key not found". A key with nothing after it must give an empty string
    // instead, so that "device=" clears the device rather than being ignored.
    return value.isNull() ? QString("") : value;
}

// The member pointer says which option a row fills, so one loop can write the fields in Read and
// another read their defaults in KeysHelp.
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
// Keys are searched for inside the argument, so no key in either table may end with another: a key
// "usbport=" would set "port=" as well.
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

const char *const PrintCommand = "print";
// Ids a --users text may name at most: a typing slip such as 1-9999999999 must not fill the memory.
const qint64 MostUserIds = 1000000;

// Returns the exception instead of throwing it, so the throw stays visible where the flow ends.
Exception PrintMistake(const QString &what)
{
    return Exception("pictora print: " + what + " See \"pictora --help\" for the print command.");
}

// The text is the number to read; item is the whole piece it came from, so a bad "9-x" is quoted
// in full.
quint64 UserIdNumber(const QString &text, const QString &item)
{
    bool ok = false;
    const quint64 id = text.toULongLong(&ok, 10);
    // toULongLong would accept "+5", hence the separate test. Empty text and numbers beyond 64
    // bits fail through ok.
    if (!ok || text.startsWith('+'))
        throw PrintMistake("--users \"" + Exception::Excerpt(item) +
                           "\" is not a user id or a range of them (such as 9-12).");
    return id;
}

QString HelpLine(const QString &key, const char *meaning, const QString &defaultValue)
{
    // The column must hold the longest key with its placeholder: "card_format=TEXT" takes 16 of
    // the 17 characters.
    return "  " + key.leftJustified(17) + " " + meaning + " (default: " + defaultValue + ")\n";
}

} // namespace

void TCommandLine::Read(const QStringList &arguments, TCommandLineOptions &options)
{
    const int print = PrintCommandAt(arguments);
    // Only what stands before the print command is searched, so "print --filter port=5" leaves the
    // reader's port alone.
    for (const QString &argument : print < 0 ? arguments : arguments.mid(0, print)) {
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
    // Fresh options carry the initial values of the struct, so the help shows the real defaults
    // without a second list.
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

int TCommandLine::PrintCommandAt(const QStringList &arguments)
{
    // "--demo print" gives 1, but "port=4 print" gives -1, because the first argument is neither.
    // The word print then has no special meaning.
    for (int i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == PrintCommand)
            return i;
        if (arguments[i] != "--demo")
            return -1;
    }
    return -1;
}

TPrintOptions TCommandLine::ReadPrint(const QStringList &arguments)
{
    TPrintOptions options;
    bool byUsers = false;
    QString sides = "both";
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        const int equals = argument.indexOf('=');
        // Cut at the first "=", so "--pdf=a=b" names the file "a=b". An argument without the
        // leading dashes stays whole and is reported as typed.
        const QString name = argument.startsWith("--") && equals > 0 ? argument.left(equals) : argument;
        if (name == "--demo") {
            options.demo = true;
            continue;
        }
        if (name == "--one-file-per-card") {
            options.onePerCard = true;
            continue;
        }
        // Points to where the value goes. --users has no target, as its text must first be
        // expanded by UserIds, so null means an unknown option only for other names.
        QString *value = name == "--template" ? &options.templateName
                         : name == "--filter" ? &options.filter
                         : name == "--pdf"    ? &options.pdf
                         : name == "--sides"  ? &sides
                                              : nullptr;
        if (!value && name != "--users")
            throw PrintMistake("\"" + Exception::Excerpt(argument) +
                               "\" is not an option of the print command.");
        QString given;
        // A shorter name means the value came after "=". Otherwise the next argument is consumed
        // as it stands, even if it begins with dashes.
        if (name.size() < argument.size())
            given = argument.mid(equals + 1);
        else if (i + 1 < arguments.size())
            given = arguments[++i];
        else
            throw PrintMistake(name + " needs a value after it.");
        if (name == "--users") {
            // A second --users replaces the first list; the two are not joined.
            options.userIds = UserIds(given);
            byUsers = true;
        } else {
            *value = given;
            // Remembers that --filter was given, so an empty filter text still counts as a choice.
            options.byFilter = options.byFilter || name == "--filter";
        }
    }
    // Checked only after all arguments are read, so the options may come in any order.
    if (options.templateName.isEmpty())
        throw PrintMistake("name the card template with --template NAME.");
    // Equal flags mean neither was given (both false) or both were (both true); exactly one is
    // required.
    if (byUsers == options.byFilter)
        throw PrintMistake("choose the users with either --users 1,5,9-12 or --filter TEXT.");
    if (options.pdf.isEmpty())
        throw PrintMistake("name the PDF file to print to with --pdf FILE.");
    if (sides != "front" && sides != "both")
        throw PrintMistake("--sides is \"front\" or \"both\", not \"" + Exception::Excerpt(sides) + "\".");
    options.frontOnly = sides == "front";
    return options;
}

QStringList TCommandLine::UserIds(const QString &text)
{
    // The list keeps the order given while the set makes the duplicate test quick: "3,1-4" gives
    // 3, 1, 2, 4.
    QStringList ids;
    QSet<QString> seen;
    const auto add = [&](const QString &id) {
        if (!seen.contains(id)) {
            seen.insert(id);
            ids << id;
        }
    };
    // An empty piece, as in "1,,2" or an empty text, is not skipped: it fails in UserIdNumber.
    for (const QString &piece : text.split(',')) {
        const QString item = piece.trimmed();
        const int dash = item.indexOf('-');
        if (dash < 0) {
            // Going through the number gives each id one spelling, so "007" and "7" count as the
            // same user.
            add(QString::number(UserIdNumber(item, item)));
            continue;
        }
        // Only the first dash divides: "1-2-3" fails on "2-3", and "-5" fails on the empty start.
        const quint64 first = UserIdNumber(item.left(dash), item);
        const quint64 last = UserIdNumber(item.mid(dash + 1), item);
        if (last < first)
            throw PrintMistake("--users \"" + Exception::Excerpt(item) + "\" ends before it begins.");
        // Tested before the range is expanded. The range holds last - first + 1 ids; using >=
        // avoids that + 1, which could overflow. With an empty list 1-1000000 passes (999999 is
        // below the limit) and 1-1000001 is refused.
        if (last - first >= quint64(MostUserIds - ids.size()))
            throw PrintMistake(
                QString("--users names more than %1 users; print them in smaller lists.").arg(MostUserIds));
        for (quint64 id = first; id <= last; ++id)
            add(QString::number(id));
    }
    return ids;
}

// Written by hand, unlike KeysHelp, so a change to the options or defaults in ReadPrint must be
// repeated here.
QString TCommandLine::PrintHelp()
{
    return "Print cards unattended, with no window (as \"Print selected\" does):\n"
           "  pictora [--demo] print --template NAME (--users 1,5,9-12 | --filter TEXT) --pdf FILE\n"
           "                  [--one-file-per-card] [--sides front|both]\n"
           "  --template NAME        the card template, as stored in the template file\n"
           "  --users LIST           user ids, separated by commas; 9-12 stands for 9, 10, 11 and 12\n"
           "  --filter TEXT          every user whose id, name or group holds TEXT, as the user list "
           "filters\n"
           "  --pdf FILE             the PDF file to write; with --one-file-per-card FILE-01.pdf, "
           "FILE-02.pdf...\n"
           "  --sides front|both     print the fronts only, or the backs too where designed (default: both)\n"
           "  It logs in with the stored connection settings (with --demo, the demo's server and template\n"
           "  file), logs each card in the card log and reports its progress on standard error.\n"
           "  Exit status 0: every card printed, 1: some cards were skipped, 2: nothing could start.\n";
}
