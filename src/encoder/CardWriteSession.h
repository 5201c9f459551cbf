#pragma once

#include "encoder/RDW125.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

// What one write did to the card, as its read-back shows.
struct TCardWriteResult
{
    qint64 number = 0;             // the number written
    bool acknowledged = false;     // the reader reported the write as done
    bool answered = false;         // the reader answered the write at all
    std::optional<qint64> holds;   // what the card held when read back; none without a card or an answer
    bool readBackAnswered = false; // the reader answered the read-back

    // The card holds the number written.
    bool Verified() const { return holds && *holds == number; }
    // Why the write is not verified, in plain words; empty when it is. (What a refusing card holds
    // is in `holds`.)
    QString Failure() const;
};

// One command at a time on the reader, each answer matched to the command it answers: a write is
// always read back, and the card's own number decides whether it was written. A command the reader
// does not answer within the time-out ends with a message instead of waiting forever, and a reader
// whose device vanished ends the session once, with its reason.
class TCardWriteSession : public QObject
{
public:
    static constexpr int DefaultAnswerTimeoutMs = 2000;

    TCardWriteSession(TRDW125K &driver, TRDW125K_TipusTarja kind, QString portName);
    ~TCardWriteSession() override;

    void SetAnswerTimeout(int ms) { FTimeoutMs = ms; }
    // Whether a command waits for its answer; Write and Read are refused meanwhile.
    bool Busy() const { return FState != TState::Idle; }
    bool LinkLost() const { return !FLost.isEmpty(); }
    // A write or its read-back waits for the reader.
    bool WritePending() const { return FState == TState::Writing || FState == TState::ReadingBack; }

    // Both throw Exception when the link fails while sending; false when busy or without a link.
    bool Write(qint64 number);
    bool Read();

    std::function<void(const TCardWriteResult &)> OnWritten;
    // A read the operator asked for: the card's number, or none without a card.
    std::function<void(std::optional<qint64> number)> OnRead;
    // The reader did not answer: what to check, in plain words.
    std::function<void(const QString &message)> OnNoAnswer;
    // The reader's device is gone; the port is closed.
    std::function<void(const QString &message)> OnLinkLost;

private:
    enum class TState
    {
        Idle,
        Writing,
        ReadingBack,
        Reading
    };

    bool Send(TState state, const std::function<bool()> &command);
    void WriteAnswer(bool correcte);
    void ReadAnswer(bool correcte, qint64 id);
    void TimedOut();
    void Lost(const QString &reason);
    QString Reader() const;
    QString NoAnswerText() const;

    TRDW125K &FDriver;
    TRDW125K_TipusTarja FKind;
    QString FPortName;
    int FTimeoutMs = DefaultAnswerTimeoutMs;
    QTimer FTimer;
    TState FState = TState::Idle;
    TCardWriteResult FWrite;
    QString FLost;
};
