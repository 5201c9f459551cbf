#pragma once

#include <QString>
#include <QStringList>

// What the command line sets: the card type and format handed to the assign-card
// dialog, and the serial settings of the RDW125 reader/writer.
struct TCommandLineOptions
{
    QString card_type;
    QString card_format;
    int rdw125_port = 3;
    int rdw125_baudrate = 9600;
    int rdw125_databits = 8;
    int rdw125_stopbits = 10; // tenths: 10 one, 15 one and a half, anything else two
    int rdw125_parity = 0;
    QString rdw125_device; // a device path that names the port instead of its number (/dev/ttyUSB0)
};

// What "pictora print" is asked to do: one template's cards for a list of users, into a PDF.
struct TPrintOptions
{
    QString templateName;
    QStringList userIds;   // --users, in the order given, each once
    QString filter;        // --filter: the users the user list shows with this filter
    bool byFilter = false; // users chosen by --filter, not by --users
    QString pdf;
    bool onePerCard = false; // a PDF file for each card, numbered
    bool frontOnly = false;  // --sides front
    bool demo = false;       // the demo's server and template file
};

class TCommandLine
{
public:
    // Reads "key=value" options found anywhere inside each argument (program name
    // excluded), later arguments winning. A numeric value that is not a decimal
    // integer throws Exception; the options read before it are kept. The arguments
    // of the print command are its own, never reader keys.
    static void Read(const QStringList &arguments, TCommandLineOptions &options);
    // One line for each key: its meaning and its default.
    static QString KeysHelp();

    // Where "print" stands when the program's own options (--demo) are all that come before it; else -1.
    static int PrintCommandAt(const QStringList &arguments);
    // The print command's options, from the arguments after "print"; raises with what is wrong.
    static TPrintOptions ReadPrint(const QStringList &arguments);
    // "1,5,9-12" as the ids 1, 5, 9, 10, 11 and 12; raises on anything else.
    static QStringList UserIds(const QString &text);
    static QString PrintHelp();
};
