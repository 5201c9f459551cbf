/*
 * Drives the reader one command at a time and decides from a read-back whether a write succeeded.
 * Write and Read go through Send, which sets the state and starts the timer; the driver's
 * callbacks or the timer then end the command. A write moves from Writing to ReadingBack and
 * gathers its findings in FWrite, which OnWritten hands out. FState tells which command an answer
 * belongs to, so an answer that does not fit it is dropped.
 */
#include "encoder/CardWriteSession.h"

QString TCardWriteResult::Failure() const
{
    // The read-back outranks the flags: a card that holds the number counts as written even if the
    // reader never confirmed it.
    if (Verified())
        return QString();
    const QString held =
        holds ? "the card holds " + QString::number(*holds)
              : (readBackAnswered ? QStringLiteral("no card was on the reader when it was read back")
                                  : QStringLiteral("the reader did not answer the read-back"));
    if (!answered)
        return "the reader did not confirm the write, and " + held;
    if (!acknowledged)
        return QStringLiteral("the card did not take the number");
    // If 1234 was written and acknowledged but the card reads 99, the text says the card holds 99
    // and adds the hint about the card type.
    return "the reader reported the write as done, but " + held +
           (holds ? QStringLiteral(": check that the card type matches the card") : QString());
}

TCardWriteSession::TCardWriteSession(TRDW125K &driver, TRDW125K_TipusTarja kind, QString portName)
    : FDriver(driver), FKind(kind), FPortName(std::move(portName))
{
    FTimer.setSingleShot(true);
    connect(&FTimer, &QTimer::timeout, this, &TCardWriteSession::TimedOut);
    FDriver.OnWrite = [this](bool correcte) { WriteAnswer(correcte); };
    FDriver.OnRead = [this](bool correcte, qint64 id) { ReadAnswer(correcte, id); };
    FDriver.OnLinkLost = [this](const QString &reason) { Lost(reason); };
}

// The driver is only referenced and its callbacks capture this session, so they are cleared before
// the session goes; the driver must still exist at that point.
TCardWriteSession::~TCardWriteSession()
{
    FDriver.OnWrite = nullptr;
    FDriver.OnRead = nullptr;
    FDriver.OnLinkLost = nullptr;
}

bool TCardWriteSession::Write(qint64 number)
{
    if (Busy())
        return false; // the write under way keeps its number
    // Starts from a blank result so that flags or a number read back for an earlier card cannot
    // show up in this one.
    FWrite = TCardWriteResult();
    FWrite.number = number;
    return Send(TState::Writing, [&] { return FDriver.Write125(FKind, false, number); });
}

bool TCardWriteSession::Read()
{
    return Send(TState::Reading, [&] { return FDriver.Read125(); });
}

bool TCardWriteSession::Send(TState state, const std::function<bool()> &command)
{
    if (Busy() || LinkLost())
        return false;
    FState = state;
    try {
        if (!command()) {
            FState = TState::Idle;
            return false;
        }
    } catch (...) {
        // Back to Idle before the exception leaves, or the session would stay busy with no timer
        // running to end it.
        FState = TState::Idle;
        throw;
    }
    FTimer.start(FTimeoutMs);
    return true;
}

void TCardWriteSession::WriteAnswer(bool correcte)
{
    if (FState != TState::Writing)
        return; // answers no command of ours: a late one
    FTimer.stop();
    FWrite.answered = true;
    FWrite.acknowledged = correcte;
    FState = TState::Idle;
    // The card's own number, not the acknowledgement, tells what it holds.
    Send(TState::ReadingBack, [&] { return FDriver.Read125(); });
}

void TCardWriteSession::ReadAnswer(bool correcte, qint64 id)
{
    if (FState != TState::ReadingBack && FState != TState::Reading)
        return;
    FTimer.stop();
    const TState state = FState;
    // Idle before the callback runs, so that the callback may start the next command; Send would
    // refuse it otherwise.
    FState = TState::Idle;
    const std::optional<qint64> number = correcte ? std::optional<qint64>(id) : std::nullopt;
    if (state == TState::Reading) {
        if (OnRead)
            OnRead(number);
        return;
    }
    FWrite.readBackAnswered = true;
    FWrite.holds = number;
    if (OnWritten)
        OnWritten(FWrite);
}

void TCardWriteSession::TimedOut()
{
    const TState state = FState;
    FState = TState::Idle;
    if (state == TState::Writing) {
        // An answer that could not be read may still hide a write the card took: read it back.
        try {
            // Once the read-back is sent, its answer or its own time-out finishes the write. If it
            // cannot be sent, the code below reports the write as it stands.
            if (Send(TState::ReadingBack, [&] { return FDriver.Read125(); }))
                return;
        } catch (...) {
        }
    }
    if ((state == TState::Writing || state == TState::ReadingBack) && OnWritten)
        OnWritten(FWrite);
    if (OnNoAnswer)
        OnNoAnswer(NoAnswerText());
}

QString TCardWriteSession::Reader() const
{
    return FPortName.isEmpty() ? QStringLiteral("The card reader/writer")
                               : "The card reader/writer on \"" + FPortName + "\"";
}

QString TCardWriteSession::NoAnswerText() const
{
    // Dividing by 1000.0 keeps fractions: 2000 ms reads as "2" and 1500 ms as "1.5".
    return Reader() + " did not answer within " + QString::number(FTimeoutMs / 1000.0) +
           " seconds. Check that it is plugged in and switched on, that the cable is sound, and that the "
           "port, baud rate, data bits, stop bits and parity are those the reader is set to.";
}

void TCardWriteSession::Lost(const QString &reason)
{
    if (LinkLost())
        return;
    // Recorded before the callbacks, so that a Write or Read they start is refused and a second
    // loss report is ignored.
    FLost = reason;
    FTimer.stop();
    const TState state = FState;
    FState = TState::Idle;
    if ((state == TState::Writing || state == TState::ReadingBack) && OnWritten)
        OnWritten(FWrite);
    if (OnLinkLost)
        OnLinkLost(Reader() + " is gone (" + reason +
                   "), so its port was closed. Check that the reader is plugged in, then open this dialog "
                   "again.");
}
