#pragma once

#include "base/SettingNames.h"
#include "server_api/BS2_RESTTrust.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QString>
#include <functional>
#include <limits>
#include <optional>

class QNetworkAccessManager;
class QTimer;

// One synchronous HTTP exchange over Qt Network: the local event loop keeps the
// window painting but takes no input, a busy cursor shows while it waits, a
// transfer timeout ends a server that stops answering and a time limit one that
// answers too slowly. It is never re-entered.
class TRESTClient
{
public:
    using TProgressHandler = std::function<void(qint64 received, qint64 total)>;
    // Whether user input for this object may pass while a request waits.
    using TInputAdmission = std::function<bool(QObject *receiver)>;

    struct TAnswer
    {
        int status = 0;
        QList<QNetworkReply::RawHeaderPair> headers;
        QByteArray Header(const QByteArray &name) const; // empty when missing
    };

    explicit TRESTClient(QNetworkAccessManager *manager);

    void SetNetworkAccessManager(QNetworkAccessManager *manager) { FManager = manager; }
    // At least a second: a request without any limit could wait for ever.
    void SetTransferTimeout(int seconds) { FTimeoutSeconds = qMax(1, seconds); }
    int TransferTimeout() const { return FTimeoutSeconds; }
    void SetProgressHandler(TProgressHandler handler) { FProgress = std::move(handler); }
    // Seconds a whole answer may take, plus a second for every AllowanceBytesPerSecond that
    // arrived: a large list on any working network keeps ahead, a trickle does not.
    void SetRequestTimeLimit(int seconds) { FTimeLimitSeconds = qMax(1, seconds); }
    int RequestTimeLimit() const { return FTimeLimitSeconds; }
    static constexpr qint64 AllowanceBytesPerSecond = 64 * 1024;
    // Input that the admission lets through reaches its window during a wait (a progress
    // dialog's Cancel button); without one the wait takes no input at all.
    void SetInputAdmission(TInputAdmission admission) { FInputAdmission = std::move(admission); }
    // Ends the request that is waiting, which then fails; nothing happens between requests.
    void Cancel();
    // A request is waiting for its answer (this client is on the stack below the caller).
    bool Waiting() const { return FBusy; }
    void SetExtraCACertificates(const QList<QSslCertificate> &certificates);
    // The exact certificate accepted for its server despite its name or issuer; an empty pin removes it.
    void SetPinnedCertificate(const TPinnedCertificate &pin);
    // The certificate that made the last request's secure connection fail, if one did.
    const std::optional<TUntrustedCertificate> &UntrustedCertificate() const { return FUntrusted; }
    void SetMaxAnswerBytes(qint64 bytes) { FMaxAnswerBytes = bytes; }

    // Sends the request and waits for the whole answer. 400 and 401 answers
    // come back like any other; other error statuses fail with
    // "HTTPProtocolError:" and the status. The body stays in Body() until the
    // next request, with room for the JSON parser's padding behind it.
    TAnswer Execute(const QByteArray &method, const QString &url,
                    const QList<std::pair<QByteArray, QByteArray>> &headers, const QByteArray &body);

    // Runs work on a thread of its own while this one waits as for an answer: the window paints, the
    // busy cursor shows and input passes only as admitted. A Cancel meanwhile fails it once the work
    // has returned; a failure of the work comes back here.
    void RunAside(const std::function<void()> &work);

    const QByteArray &Body() const { return FBody; }
    // Frees the body once it has been parsed, so a long list is not held twice.
    void ReleaseBody() { FBody = QByteArray(); }

private:
    class TBusyGuard;
    // Execute without the diagnostic log's line.
    TAnswer Exchange(const QByteArray &method, const QString &url,
                     const QList<std::pair<QByteArray, QByteArray>> &headers, const QByteArray &body);
    class TInputGate;
    // Why a request ended before its answer was complete, when this client ended it.
    enum class TEnding
    {
        Answered,
        TooLarge,
        TimeLimit,
        Cancelled
    };
    void ThrowIfBusy() const;
    // Copies at most `most` bytes of the answer that has arrived.
    void Receive(QNetworkReply &reply, qint64 most = std::numeric_limits<qint64>::max());
    qint64 AllowedMilliseconds() const; // for the whole answer, by what has arrived so far
    void RestartTimeLimit(QTimer &limit) const;
    void CheckCertificate(QNetworkReply &reply, const QList<QSslError> &errors);
    QString TransportError(const QNetworkReply &reply, const QString &url) const;
    QString CertificateError(const QString &url, const QString &reason) const;
    void ConvertBodyToUtf8(const QNetworkReply &reply, const QString &url);

    static constexpr qint64 ReadBufferBytes = qint64(4) << 20;
    // A long answer is copied this much at a time, each slice on a turn of the event loop of its
    // own: the copy into fresh memory costs about a millisecond a megabyte.
    static constexpr qint64 SliceBytes = qint64(1) << 20;

    QNetworkAccessManager *FManager;
    int FTimeoutSeconds = int(Setting::NumberDefault(Setting::ApiTimeout));
    int FTimeLimitSeconds = int(Setting::NumberDefault(Setting::ApiRequestLimit));
    TProgressHandler FProgress;
    TInputAdmission FInputAdmission;
    QList<QSslCertificate> FExtraCAs;
    TPinnedCertificate FPin;
    std::optional<TUntrustedCertificate> FUntrusted;
    qint64 FMaxAnswerBytes = qint64(1) << 30;
    QByteArray FBody;
    QNetworkReply *FReply = nullptr; // the request waiting, for Cancel
    QElapsedTimer FClock;            // since the request was sent
    bool FBusy = false;
    bool FAside = false; // RunAside's work is running
    TEnding FEnding = TEnding::Answered;
};
