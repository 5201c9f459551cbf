// The simulated RDW125 on a pseudo-terminal: prints the device path for the
// program's serial port, then answers until it is stopped.
#include "PtyMaster.h"
#include "Rdw125Simulator.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>
#include <cstdio>
#include <exception>

namespace {

const char *const Usage = "Usage: rdw125sim [--card N] [--no-card] [--protected] [--pieces N] [--delay MS] "
                          "[--garbage] [--firmware XXYY]\n"
                          "Prints the pseudo-terminal to open as the reader's serial port (for Pictora: "
                          "device=PATH), then answers the reader's frames until stopped.\n";

// The number after an option, within [0, limit).
bool ReadNumber(const QStringList &arguments, int &at, qint64 limit, qint64 &value)
{
    bool ok = false;
    if (at + 1 < arguments.size())
        value = arguments.at(++at).toLongLong(&ok);
    return ok && value >= 0 && value < limit;
}

// Reads the options into the card and the switches; false on anything unknown or out of range.
bool ReadOptions(const QStringList &arguments, rdw125sim::Card &card, rdw125sim::Switches &switches)
{
    for (int at = 1; at < arguments.size(); ++at) {
        const QString &argument = arguments.at(at);
        qint64 value = 0;
        if (argument == "--card" && ReadNumber(arguments, at, qint64(1) << 40, value)) {
            card.number = value;
        } else if (argument == "--no-card") {
            card.present = false;
        } else if (argument == "--protected") {
            card.writeProtected = true;
        } else if (argument == "--pieces" && ReadNumber(arguments, at, 65, value)) {
            switches.answerPieces = int(value);
        } else if (argument == "--delay" && ReadNumber(arguments, at, 60001, value)) {
            switches.answerDelayMs = int(value);
        } else if (argument == "--garbage") {
            switches.garbage = true;
        } else if (argument == "--firmware" && at + 1 < arguments.size() &&
                   QRegularExpression("^[0-9A-F]{4}$").match(arguments.at(at + 1)).hasMatch()) {
            switches.firmware = arguments.at(++at).toLatin1();
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    rdw125sim::Card card;
    rdw125sim::Switches switches;
    if (!ReadOptions(app.arguments(), card, switches)) {
        std::fputs(Usage, stderr);
        return 2;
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
