#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QString>
#include <functional>

class QNetworkAccessManager;

// One synchronous HTTP exchange over Qt Network: the local event loop keeps the
// window painting but takes no input, a busy cursor shows while it waits, and a
// transfer timeout ends a server that stops answering. It is never re-entered.
class TRESTClient
{
public:
    using TProgressHandler = std::function<void(qint64 received, qint64 total)>;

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
    void SetExtraCACertificates(const QList<QSslCertificate> &certificates);
    void SetMaxAnswerBytes(qint64 bytes) { FMaxAnswerBytes = bytes; }

    // Sends the request and waits for the whole answer. 400 and 401 answers
    // come back like any other; other error statuses fail with
    // "HTTPProtocolError:" and the status. The body stays in Body() until the
    // next request, with room for the JSON parser's padding behind it.
    TAnswer Execute(const QByteArray &method, const QString &url,
                    const QList<std::pair<QByteArray, QByteArray>> &headers, const QByteArray &body);

    const QByteArray &Body() const { return FBody; }
    // Frees the body once it has been parsed, so a long list is not held twice.
    void ReleaseBody() { FBody = QByteArray(); }

private:
    class TBusyGuard;
    void Receive(QNetworkReply &reply);
    QString TransportError(const QNetworkReply &reply, const QString &url) const;

    static constexpr qint64 ReadBufferBytes = qint64(4) << 20;

    QNetworkAccessManager *FManager;
    int FTimeoutSeconds = 30;
    TProgressHandler FProgress;
    QList<QSslCertificate> FExtraCAs;
    qint64 FMaxAnswerBytes = qint64(1) << 30;
    QByteArray FBody;
    bool FBusy = false;
    bool FTooLarge = false;
};
