// The simulated RDW125 on a pseudo-terminal: prints the device path for the
// program's serial port, then answers until it is stopped.
#include "PtyMaster.h"
#include "Rdw125Simulator.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>
#include <cstdio>
#include <exception>
#include <optional>

namespace {

const char *const Usage = "Usage: rdw125sim [--card N] [--no-card] [--protected] [--pieces N] [--delay MS] "
                          "[--garbage] [--firmware XXYY] [--kind rewritable|q5|read-only] [--lift-on-write] "
                          "[--silent] [--bare-write-answer] [--line RATE,DATABITS,PARITY,STOPBITS]\n"
                          "Prints the pseudo-terminal to open as the reader's serial port (for Pictora: "
                          "device=PATH), then answers the reader's frames until stopped.\n";

// The number after an option, within [0, limit).
bool ReadNumber(const QStringList &arguments, int &at, qint64 limit, qint64 &value)
{
    // Stays false when the option is the last argument, so a missing value fails just as one that
    // is not a number does.
    bool ok = false;
    if (at + 1 < arguments.size())
        value = arguments.at(++at).toLongLong(&ok);
    return ok && value >= 0 && value < limit;
}

// "9600,8,N,1" into the line the reader expects; false when it is not of that form.
bool ReadLine(const QString &text, rdw125sim::LineSettings &line)
{
    const QRegularExpressionMatch match = QRegularExpression("^(\\d+),([5-8]),([NOEMS]),([12])$").match(text);
    if (!match.hasMatch())
        return false;
    // "9600,8,N,1" becomes {9600, 8, 'N', 1}; the pattern has already held each field to the form
    // converted here.
    line = {match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).at(0).toLatin1(),
            match.captured(4).toInt()};
    return true;
}

// Reads the options into the card and the switches; false on anything unknown or out of range.
bool ReadOptions(const QStringList &arguments, rdw125sim::Card &card, rdw125sim::Switches &switches,
                 std::optional<rdw125sim::LineSettings> &line)
{
    // In the order of the CardKind enumerators, because the index found here is cast straight to
    // the enum: "q5" is at 1, which is CardKind::Q5. A new kind must take the same place in both.
    const QStringList kinds{"rewritable", "q5", "read-only"};
    for (int at = 1; at < arguments.size(); ++at) {
        const QString &argument = arguments.at(at);
        qint64 value = 0;
        // ReadNumber moves on to the value even when it refuses it, but argument still refers to
        // the option itself, so no later branch matches and the options are refused. The limit
        // keeps the card number within 40 bits, at most 1099511627775.
        if (argument == "--card" && ReadNumber(arguments, at, qint64(1) << 40, value)) {
            card.number = value;
        } else if (argument == "--no-card") {
            card.present = false;
        } else if (argument == "--protected") {
            // The limit is exclusive: 0 to 64 pieces pass, and below 0 to 60000 ms.
            card.writeProtected = true;
        } else if (argument == "--pieces" && ReadNumber(arguments, at, 65, value)) {
            switches.answerPieces = int(value);
        } else if (argument == "--delay" && ReadNumber(arguments, at, 60001, value)) {
            switches.answerDelayMs = int(value);
        } else if (argument == "--garbage") {
            switches.garbage = true;
        } else if (argument == "--kind" && at + 1 < arguments.size() &&
                   kinds.contains(arguments.at(at + 1))) {
            card.kind = rdw125sim::CardKind(kinds.indexOf(arguments.at(++at)));
        } else if (argument == "--lift-on-write") {
            card.liftedOnWrite = true;
        } else if (argument == "--silent") {
            switches.silent = true;
        } else if (argument == "--bare-write-answer") {
            switches.bareWriteAnswer = true;
        } else if (argument == "--line" && at + 1 < arguments.size() &&
                   ReadLine(arguments.at(at + 1), line.emplace())) {
            // ReadLine only looked at the value, so step over it here; otherwise the next round
            // would take "9600,8,N,1" for an unknown option.
            ++at;
        } else if (argument == "--firmware" && at + 1 < arguments.size() &&
                   QRegularExpression("^[0-9A-F]{4}$").match(arguments.at(at + 1)).hasMatch()) {
            switches.firmware = arguments.at(++at).toLatin1();
        } else {
            // Reached by a known option with a missing or bad value too. What was already set
            // stays set, line perhaps holding no parsed settings, so the caller must not use any
            // of it.
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The reader keeps a reference to the card, so the card must outlive it; the switches are
    // copied into the reader.
    rdw125sim::Card card;
    rdw125sim::Switches switches;
    std::optional<rdw125sim::LineSettings> line;
    if (!ReadOptions(app.arguments(), card, switches, line)) {
        std::fputs(Usage, stderr);
        return 2;
    }
    try {
        // Declared before the reader, so it is destroyed after it: the reader and its line check
        // both refer to it.
        rdw125sim::PtyMaster pty;
        rdw125sim::Reader reader(pty, card, switches);
        if (line)
            reader.SetLineCheck([&pty, expected = *line] { return pty.LineIs(expected); });
        std::printf("%s\n", qPrintable(pty.slavePath()));
        // A piped stdout is buffered in full, and exec() does not return while the simulator runs,
        // so without the flush a script waiting for the path would not get it.
        std::fflush(stdout);
        return app.exec();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
