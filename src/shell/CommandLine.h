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

class TCommandLine
{
public:
    // Reads "key=value" options found anywhere inside each argument (program name
    // excluded), later arguments winning. A numeric value that is not a decimal
    // integer throws Exception; the options read before it are kept.
    static void Read(const QStringList &arguments, TCommandLineOptions &options);
    // One line for each key: its meaning and its default.
    static QString KeysHelp();
};
