#include "server_api/BS2_REST.h"

#include "base/Exception.h"

#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QUrl>
#include <exception>
#include <simdjson.h>

// While a request waits: the busy cursor, and a mark that keeps the client
// from being entered again by an event handled inside the wait.
class TRESTClient::TBusyGuard
{
public:
    explicit TBusyGuard(bool &busy) : FBusy(busy), FCursor(HasCursor())
    {
        FBusy = true;
        if (FCursor)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~TBusyGuard()
    {
        if (FCursor)
            QGuiApplication::restoreOverrideCursor();
        FBusy = false;
    }
    TBusyGuard(const TBusyGuard &) = delete;
    TBusyGuard &operator=(const TBusyGuard &) = delete;

private:
    // A console tool (no GUI application) has no cursor to change.
    static bool HasCursor()
    {
        const QCoreApplication *application = QCoreApplication::instance();
        return application && application->inherits("QGuiApplication");
    }

    bool &FBusy;
    const bool FCursor;
};

QByteArray TRESTClient::TAnswer::Header(const QByteArray &name) const
{
    for (const auto &header : headers)
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return header.second;
    return QByteArray();
}

TRESTClient::TRESTClient(QNetworkAccessManager *manager) : FManager(manager) {}

void TRESTClient::SetExtraCACertificates(const QList<QSslCertificate> &certificates)
{
    FExtraCAs = certificates;
    // Open connections keep the trust they were made with: start afresh.
    FManager->clearConnectionCache();
}

TRESTClient::TAnswer TRESTClient::Execute(const QByteArray &method, const QString &url,
                                          const QList<std::pair<QByteArray, QByteArray>> &headers,
                                          const QByteArray &body)
{
    if (FBusy)
        throw Exception(QStringLiteral("The server client is still waiting for an earlier answer; "
                                       "try again when it has finished."));
    const QUrl address(url);
    if (!address.isValid() || address.host().isEmpty() ||
        (address.scheme() != QLatin1String("http") && address.scheme() != QLatin1String("https")))
        throw Exception(QStringLiteral("The server address \"%1\" is not valid; check the protocol, "
                                       "address and port in the configuration.")
                            .arg(url));

    QNetworkRequest request(address);
    request.setRawHeader("Accept", "application/json, text/plain; q=0.9, text/html;q=0.8,");
    request.setRawHeader("Accept-Charset", "utf-8, *;q=0.8");
    if (method == "POST" || method == "PUT")
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    for (const auto &header : headers)
        request.setRawHeader(header.first, header.second.isNull() ? QByteArray("") : header.second);
    request.setTransferTimeout(FTimeoutSeconds * 1000);
    if (address.scheme() == QLatin1String("https")) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.addCaCertificates(FExtraCAs);
        ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
        request.setSslConfiguration(ssl);
    }

    FBody.clear();
    FTooLarge = false;
    std::exception_ptr handlerFailure;
    TBusyGuard busy(FBusy);
    std::unique_ptr<QNetworkReply> reply(FManager->sendCustomRequest(request, method, body));
    // Holds the network back while this thread is busy, instead of queueing a second copy of a long answer.
    reply->setReadBufferSize(ReadBufferBytes);
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [&] { Receive(*reply); });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
                     [&](qint64 received, qint64 total) {
                         if (!FProgress || handlerFailure)
                             return;
                         try {
                             FProgress(received, total);
                         } catch (...) {
                             handlerFailure = std::current_exception();
                             reply->abort();
                         }
                     });
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    Receive(*reply);

    if (handlerFailure)
        std::rethrow_exception(handlerFailure);
    if (FTooLarge)
        throw Exception(QStringLiteral("The server's answer from %1 is larger than %2 bytes and was not "
                                       "read; narrow the request or check the server.")
                            .arg(url)
                            .arg(FMaxAnswerBytes));
    TAnswer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError error = reply->error();
    const bool transportFailed =
        error != QNetworkReply::NoError && (answer.status == 0 || error < QNetworkReply::ContentAccessDenied);
    if (transportFailed)
        throw Exception(TransportError(*reply, url));
    if (answer.status >= 400 && answer.status != 400 && answer.status != 401)
        throw Exception(QStringLiteral("HTTPProtocolError:%1").arg(answer.status));
    answer.headers = reply->rawHeaderPairs();
    // The JSON parser reads a little past the end: keep that room in place.
    if (FBody.capacity() - FBody.size() < qsizetype(simdjson::SIMDJSON_PADDING))
        FBody.reserve(FBody.size() + qsizetype(simdjson::SIMDJSON_PADDING));
    return answer;
}

void TRESTClient::Receive(QNetworkReply &reply)
{
    if (FTooLarge)
        return;
    if (FBody.isEmpty()) {
        bool known = false;
        const qint64 length = reply.header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && length > 0 && length <= FMaxAnswerBytes)
            FBody.reserve(length + qsizetype(simdjson::SIMDJSON_PADDING));
    }
    const qint64 available = reply.bytesAvailable();
    if (available <= 0)
        return;
    if (FBody.size() + available > FMaxAnswerBytes) {
        FTooLarge = true;
        FBody.clear();
        reply.abort();
        return;
    }
    const qsizetype start = FBody.size();
    FBody.resize(start + available);
    const qint64 read = reply.read(FBody.data() + start, available);
    FBody.resize(start + qMax<qint64>(read, 0));
}

QString TRESTClient::TransportError(const QNetworkReply &reply, const QString &url) const
{
    const QString reason = reply.errorString();
    switch (reply.error()) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("The server refused the connection (%1: %2). Check the server address and "
                              "port, and that the server is running.")
            .arg(url, reason);
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("The server was not found (%1: %2). Check the server address.")
            .arg(url, reason);
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
        return QStringLiteral("The server did not answer within %1 seconds (%2). Check that the server is "
                              "running and reachable, or allow a longer transfer timeout.")
            .arg(FTimeoutSeconds)
            .arg(url);
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("The secure connection failed (%1: %2). Check that the server's certificate "
                              "is trusted (install its authority or set the CA certificate file) and that "
                              "the server speaks HTTPS.")
            .arg(url, reason);
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("The server closed the connection before the answer was complete (%1: %2). "
                              "Try again; if it happens again, check the server.")
            .arg(url, reason);
    default:
        return QStringLiteral("The request failed (%1: %2). Check the server address, port and network.")
            .arg(url, reason);
    }
}
