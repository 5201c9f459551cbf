// The simulated RDW125 on a pseudo-terminal: prints the device path for the
// program's serial port, then answers until it is stopped.
#include "PtyMaster.h"
#include "Rdw125Simulator.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <exception>

namespace {

const char *const Usage = "Usage: rdw125sim [--card N] [--no-card] [--protected] [--pieces N] [--delay MS] "
                          "[--garbage] [--firmware XXYY]\n"
                          "Prints the pseudo-terminal to open as the reader's serial port (for Pictora: "
                          "device=PATH), then answers the reader's frames until stopped.\n";

bool ReadNumber(const QStringList &arguments, int &at, qint64 &value)
{
    bool ok = false;
    if (at + 1 < arguments.size())
        value = arguments.at(++at).toLongLong(&ok);
    return ok && value >= 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    rdw125sim::Card card;
    rdw125sim::Switches switches;
    const QStringList arguments = app.arguments();
    for (int at = 1; at < arguments.size(); ++at) {
        const QString &argument = arguments.at(at);
        qint64 value = 0;
        bool ok = true;
        if (argument == "--card")
            ok = ReadNumber(arguments, at, card.number) && card.number < (qint64(1) << 40);
        else if (argument == "--no-card")
            card.present = false;
        else if (argument == "--protected")
            card.writeProtected = true;
        else if (argument == "--pieces" && (ok = ReadNumber(arguments, at, value)))
            switches.answerPieces = int(qMin<qint64>(value, 64));
        else if (argument == "--delay" && (ok = ReadNumber(arguments, at, value)))
            switches.answerDelayMs = int(qMin<qint64>(value, 60000));
        else if (argument == "--garbage")
            switches.garbage = true;
        else if (argument == "--firmware" && at + 1 < arguments.size())
            switches.firmware = arguments.at(++at).toLatin1().left(4);
        else
            ok = false;
        if (!ok) {
            std::fputs(Usage, stderr);
            return 2;
        }
    }
    try {
        rdw125sim::PtyMaster pty;
        rdw125sim::Reader reader(pty, card, switches);
        std::printf("%s\n", qPrintable(pty.slavePath()));
        std::fflush(stdout);
        return app.exec();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
