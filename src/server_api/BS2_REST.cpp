/*
 * Sends one HTTP request at a time and blocks its caller in a local event loop until the answer is
 * in, so callers read it as a plain function call while the window still repaints. Exchange starts
 * the request; timer, reply signals and Cancel then run inside that loop and leave the reason for
 * an early end in FEnding, while Receive gathers the bytes in FBody. Once the loop has ended,
 * handler failure, FEnding, transport error, HTTP status and character set are judged in that
 * order. RunAside waits the same way for work on a second thread, sharing the busy mark, the input
 * gate and FEnding.
 */
#include "server_api/BS2_REST.h"

#include "base/DiagnosticLog.h"
#include "base/Exception.h"

#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QScopeGuard>
#include <QSslConfiguration>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <exception>
#include <limits>
#include <optional>
#include <simdjson.h>
#include <system_error>
#include <thread>

namespace {

// The UTF-8 mark is EF BB BF; ConvertBodyToUtf8 cuts it off the front of the body.
const qsizetype Utf8ByteOrderMarkBytes = 3;

// A type missing from this list, such as a paint or timer event, counts as no input, so TInputGate
// lets it pass during a wait.
bool IsUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::DragEnter:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

// The charset parameter of a Content-Type header; empty when it names none.
QByteArray CharsetOf(const QByteArray &contentType)
{
    // The piece before the first semicolon is the media type, so the search starts at 1:
    // text/html; charset="utf-8" gives utf-8.
    const QList<QByteArray> parameters = contentType.split(';');
    for (qsizetype i = 1; i < parameters.size(); ++i) {
        const QByteArray parameter = parameters[i].trimmed();
        // "charset=" is 8 characters long; a parameter with nothing behind the equals sign is
        // passed over and ends as no charset.
        if (parameter.size() > 8 && parameter.left(8).compare("charset=", Qt::CaseInsensitive) == 0) {
            QByteArray value = parameter.mid(8).trimmed();
            // The size test keeps a lone quote from counting as both the opening and the closing
            // one.
            if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
                value = value.mid(1, value.size() - 2).trimmed();
            return value;
        }
    }
    return QByteArray();
}

} // namespace

// While a request waits: the busy cursor, and a mark that keeps the client
// from being entered again by an event handled inside the wait.
class TRESTClient::TBusyGuard
{
public:
    // FCursor is settled once here, so the destructor takes back exactly what was set: Qt stacks
    // override cursors, and each one set needs its own restore.
    explicit TBusyGuard(bool &busy) : FBusy(busy), FCursor(HasCursor())
    {
        FBusy = true;
        if (FCursor)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    // Runs on every way out, exceptions included; otherwise one failed request would leave the
    // client refusing all later ones.
    ~TBusyGuard()
    {
        if (FCursor)
            QGuiApplication::restoreOverrideCursor();
        FBusy = false;
    }
    // A copy would restore the cursor twice and clear the busy mark while the wait still runs.
    TBusyGuard(const TBusyGuard &) = delete;
    TBusyGuard &operator=(const TBusyGuard &) = delete;

private:
    // A console tool (no GUI application) has no cursor to change.
    static bool HasCursor()
    {
        // Asks by class name, which also holds for subclasses such as QApplication; no application
        // object at all counts as no cursor.
        const QCoreApplication *application = QCoreApplication::instance();
        return application && application->inherits("QGuiApplication");
    }

    bool &FBusy;
    const bool FCursor;
};

// While a request waits with an input admission, user input reaches only what
// it admits; without one the wait keeps all user input out, as before.
class TRESTClient::TInputGate : public QObject
{
public:
    // Without an admission no filter is installed, so eventFilter never calls an empty function;
    // LoopFlags keeps the input out instead.
    explicit TInputGate(const TInputAdmission &admission) : FAdmission(admission)
    {
        if (FAdmission)
            QCoreApplication::instance()->installEventFilter(this);
    }
    ~TInputGate() override
    {
        if (FAdmission)
            QCoreApplication::instance()->removeEventFilter(this);
    }
    TInputGate(const TInputGate &) = delete;
    TInputGate &operator=(const TInputGate &) = delete;

    // The two ways differ for the refused input: the filter swallows it, while the loop flag
    // leaves it queued in Qt until events are next processed without that flag.
    QEventLoop::ProcessEventsFlags LoopFlags() const
    {
        return FAdmission ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents;
    }

protected:
    // Returning true stops the event before its receiver sees it. The admission is asked about
    // input events alone.
    bool eventFilter(QObject *receiver, QEvent *event) override
    {
        return IsUserInput(event->type()) && !FAdmission(receiver);
    }

private:
    const TInputAdmission FAdmission; // a copy: the client's may change during the wait
};

// Header names match in any letter case; when a name occurs more than once, the first value is
// returned.
QByteArray TRESTClient::TAnswer::Header(const QByteArray &name) const
{
    for (const auto &header : headers)
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return header.second;
    return QByteArray();
}

// The manager is borrowed, not owned: it is not deleted here and must live as long as requests are
// made through it.
TRESTClient::TRESTClient(QNetworkAccessManager *manager) : FManager(manager) {}

// Exchange copies the list into each https request, so a change takes effect from the next request
// on.
void TRESTClient::SetExtraCACertificates(const QList<QSslCertificate> &certificates)
{
    FExtraCAs = certificates;
    // Open connections keep the trust they were made with: start afresh.
    FManager->clearConnectionCache();
}

void TRESTClient::Cancel()
{
    // An ending already recorded stands, so a late Cancel does not replace the time limit or size
    // message.
    if (FEnding != TEnding::Answered)
        return;
    if (FReply && !FReply->isFinished()) {
        // Without this mark the abort would surface as OperationCanceledError, which
        // TransportError words as a server that did not answer in time.
        FEnding = TEnding::Cancelled;
        FReply->abort();
    } else if (FAside) {
        // Work on the other thread cannot be interrupted; RunAside looks at this mark after the
        // work has returned.
        FEnding = TEnding::Cancelled;
    }
}

void TRESTClient::SetPinnedCertificate(const TPinnedCertificate &pin)
{
    // Setting the same pin again keeps the open connections; a different one drops them, so the
    // next request makes a new handshake under the new pin.
    if (pin.Server == FPin.Server && pin.Sha256 == FPin.Sha256)
        return;
    FPin = pin;
    FManager->clearConnectionCache();
}

TRESTClient::TAnswer TRESTClient::Execute(const QByteArray &method, const QString &url,
                                          const QList<std::pair<QByteArray, QByteArray>> &headers,
                                          const QByteArray &body)
{
    // The path alone: a query may hold what an operator searched for.
    const QString path = QUrl(url).path();
    QElapsedTimer clock;
    clock.start();
    try {
        // A 400 or 401 is logged here by its number; other error statuses leave Exchange as an
        // Exception and are logged as failures below.
        TAnswer answer = Exchange(method, url, headers, body);
        TDiagnosticLog::Request(method, path, QString::number(answer.status), clock.elapsed());
        return answer;
    } catch (const Exception &e) {
        TDiagnosticLog::Request(method, path, "failed: " + e.Message(), clock.elapsed());
        // Passes on the same exception object, so a derived type and its text reach the caller
        // unchanged.
        throw;
    }
}

TRESTClient::TAnswer TRESTClient::Exchange(const QByteArray &method, const QString &url,
                                           const QList<std::pair<QByteArray, QByteArray>> &headers,
                                           const QByteArray &body)
{
    // Must come before any member is touched: a call from an event handler inside a wait would
    // otherwise clear the body and the ending of the request below it on the stack.
    ThrowIfBusy();
    const QUrl address(url);
    // QUrl accepts much that cannot be requested: "localhost:8080" parses as the scheme
    // "localhost" with no host and is refused here.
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
    // The caller's headers come last and so replace a default of the same name. Qt drops a header
    // whose value is null, hence the empty text in its place.
    for (const auto &header : headers)
        request.setRawHeader(header.first, header.second.isNull() ? QByteArray("") : header.second);
    // Qt starts this timeout again whenever bytes move, so it ends a silent server; a slow but
    // steady one is ended by the timer below.
    request.setTransferTimeout(FTimeoutSeconds * 1000);
    if (address.scheme() == QLatin1String("https")) {
        // Starts from the default authorities and adds the extra ones, so certificates trusted by
        // the system stay trusted.
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.addCaCertificates(FExtraCAs);
        ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
        request.setSslConfiguration(ssl);
    }

    // Body, ending and untrusted certificate of the last request stay readable up to this point;
    // an address refused above leaves them as they were.
    FBody.clear();
    FEnding = TEnding::Answered;
    FUntrusted.reset();
    // An exception must not pass through Qt's event dispatch, so the progress handler's failure is
    // carried out of the loop in this variable.
    std::exception_ptr handlerFailure;
    // Declared before the reply, so the reply is destroyed first and the client accepts no new
    // request until then.
    TBusyGuard busy(FBusy);
    std::unique_ptr<QNetworkReply> reply(FManager->sendCustomRequest(request, method, body));
    FReply = reply.get();
    // Declared after the reply, so it runs before the reply is deleted and Cancel never meets a
    // dangling pointer.
    const auto forgetReply = qScopeGuard([this] { FReply = nullptr; });
    // Holds the network back while this thread is busy, instead of queueing a second copy of a long answer.
    reply->setReadBufferSize(ReadBufferBytes);
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    FClock.start();
    RestartTimeLimit(limit);
    // Keeps an ending already recorded. The abort makes the reply finish, which in turn ends the
    // loop.
    QObject::connect(&limit, &QTimer::timeout, reply.get(), [&] {
        if (FEnding == TEnding::Answered)
            FEnding = TEnding::TimeLimit;
        reply->abort();
    });
    // Every slice is read on a turn of its own, so the window repaints while a long answer arrives;
    // the answer has ended once the last slice is read, or once it is refused: what is left of a
    // refused answer stays unread.
    bool slicing = false;
    // The function posts itself again while bytes are left, and `slicing` is true while a turn is
    // queued. With 2.5 MiB waiting it reads 1, 1 and 0.5 MiB on three turns, then quits if the
    // reply has finished.
    std::function<void()> slice = [&] {
        slicing = false;
        Receive(*reply, SliceBytes);
        // The bytes just read have earned more time, so the timer is set anew from the larger
        // allowance.
        RestartTimeLimit(limit);
        if (FEnding == TEnding::Answered && reply->bytesAvailable() > 0) {
            slicing = true;
            QMetaObject::invokeMethod(reply.get(), slice, Qt::QueuedConnection);
        } else if (reply->isFinished()) {
            // The finished handler leaves the loop running while a slice is queued, so the last
            // slice has to end it.
            loop.quit();
        }
    };
    // Several readyRead signals can arrive before the queued slice runs; the flag folds them into
    // one turn.
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [&] {
        if (!slicing) {
            slicing = true;
            QMetaObject::invokeMethod(reply.get(), slice, Qt::QueuedConnection);
        }
    });
    // Runs directly inside the signal, as Qt requires: ignoring the errors after the slot has
    // returned would be too late for the handshake.
    QObject::connect(reply.get(), &QNetworkReply::sslErrors, reply.get(),
                     [&](const QList<QSslError> &errors) { CheckCertificate(*reply, errors); });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, [&] {
        if (!slicing)
            loop.quit();
    });
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
                     [&](qint64 received, qint64 total) {
                         // After its first failure the handler is not called again, even if the
                         // abort brings further progress signals.
                         if (!FProgress || handlerFailure)
                             return;
                         try {
                             FProgress(received, total);
                         } catch (...) {
                             handlerFailure = std::current_exception();
                             reply->abort();
                         }
                     });
    // A reply that finished before the signals were connected will not signal again, and the loop
    // would have nothing to end it.
    if (!reply->isFinished()) {
        const TInputGate gate(FInputAdmission);
        loop.exec(gate.LoopFlags());
    }
    limit.stop();
    // Takes whatever no slice has read, for instance when the reply had finished before the loop
    // could start.
    Receive(*reply);

    // Comes first because the handler's failure aborted the reply, which would otherwise be
    // reported as a timeout.
    if (handlerFailure)
        std::rethrow_exception(handlerFailure);
    switch (FEnding) {
    case TEnding::TooLarge:
        throw Exception(QStringLiteral("The server's answer from %1 is larger than %2 bytes and was not "
                                       "read; narrow the request or check the server.")
                            .arg(url)
                            .arg(FMaxAnswerBytes));
    // Rounded up to whole seconds: a 60 second limit with 100000 bytes received allows 61525 ms,
    // shown as 62.
    case TEnding::TimeLimit:
        throw Exception(
            QStringLiteral("The server took longer than %1 seconds to send its answer (%2), which "
                           "is too slow to wait for. Check the server and the network, or allow "
                           "a longer request time limit.")
                .arg((AllowedMilliseconds() + 999) / 1000)
                .arg(url));
    case TEnding::Cancelled:
        throw Exception(
            QStringLiteral("The request to %1 was cancelled before the server had answered.").arg(url));
    case TEnding::Answered:
        break;
    }
    TAnswer answer;
    // Stays 0 when no HTTP status arrived at all, which marks any error as a transport failure
    // below.
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError error = reply->error();
    // Qt also reports HTTP error statuses as network errors, numbered from ContentAccessDenied up;
    // lower numbers are connection and proxy failures. So a 401 passes this test, while a
    // connection lost after a 200 status fails it.
    const bool transportFailed =
        error != QNetworkReply::NoError && (answer.status == 0 || error < QNetworkReply::ContentAccessDenied);
    if (transportFailed)
        throw Exception(TransportError(*reply, url));
    if (answer.status >= 400 && answer.status != 400 && answer.status != 401)
        throw Exception(QStringLiteral("HTTPProtocolError:%1").arg(answer.status));
    answer.headers = reply->rawHeaderPairs();
    // Comes after the status check, so an error page in an odd character set still fails by its
    // status, and before the padding check, because a conversion replaces the buffer Receive had
    // reserved.
    ConvertBodyToUtf8(*reply, url);
    // The JSON parser reads a little past the end: keep that room in place.
    if (FBody.capacity() - FBody.size() < qsizetype(simdjson::SIMDJSON_PADDING))
        FBody.reserve(FBody.size() + qsizetype(simdjson::SIMDJSON_PADDING));
    return answer;
}

void TRESTClient::ThrowIfBusy() const
{
    if (FBusy)
        throw Exception(QStringLiteral("The server client is still waiting for an earlier answer; "
                                       "try again when it has finished."));
}

// The work normally runs off the calling thread, so it must not touch widgets. FBody is left alone
// here, so the last answer can still be read by the work.
void TRESTClient::RunAside(const std::function<void()> &work)
{
    ThrowIfBusy();
    TBusyGuard busy(FBusy);
    FEnding = TEnding::Answered;
    FAside = true;
    const auto endAside = qScopeGuard([this] { FAside = false; });
    // Written by the worker and read after join, which makes the write visible to this thread.
    std::exception_ptr failure;
    QEventLoop loop;
    // Catches everything, since an exception leaving a thread's function would terminate the
    // program.
    const auto run = [&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    };
    std::optional<std::thread> worker;
    try {
        worker.emplace([&] {
            run();
            // Queued, so the quit takes effect even when the work ends before loop.exec has begun;
            // a direct call that early would be lost.
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
    } catch (const std::system_error &) {
        run(); // no thread to be had: the work runs here, as it would have without one
    }
    if (worker) {
        const TInputGate gate(FInputAdmission);
        loop.exec(gate.LoopFlags());
        // The worker uses this function's locals, so it must have ended before they go; destroying
        // a joinable thread would also terminate the program. If the loop ends early for another
        // reason, this still waits for the work.
        worker->join();
    }
    // A failure of the work takes precedence over a Cancel made meanwhile.
    if (failure)
        std::rethrow_exception(failure);
    if (FEnding == TEnding::Cancelled)
        throw Exception(
            QStringLiteral("The reading of the server's answer was cancelled before it had finished."));
}

void TRESTClient::Receive(QNetworkReply &reply, qint64 most)
{
    // FBody was emptied on refusal; without this return, bytes still in the reply would start to
    // fill it again.
    if (FEnding == TEnding::TooLarge)
        return;
    // Reserves once, before the first bytes, so a long answer is not moved as it grows. A missing
    // length, or one above the maximum, reserves nothing.
    if (FBody.isEmpty()) {
        bool known = false;
        const qint64 length = reply.header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && length > 0 && length <= FMaxAnswerBytes)
            FBody.reserve(length + qsizetype(simdjson::SIMDJSON_PADDING));
    }
    const qint64 available = std::min(reply.bytesAvailable(), most);
    if (available <= 0)
        return;
    // Tested before copying and by bytes that really arrived, so the maximum holds whatever length
    // the server declared.
    if (FBody.size() + available > FMaxAnswerBytes) {
        FEnding = TEnding::TooLarge;
        FBody.clear();
        reply.abort();
        return;
    }
    const qsizetype start = FBody.size();
    FBody.resize(start + available);
    const qint64 read = reply.read(FBody.data() + start, available);
    // Cuts the body back to what was really read; a failed read returns -1 and adds nothing.
    FBody.resize(start + qMax<qint64>(read, 0));
}

// With a 60 second limit and 1 MiB received: 60000 + 1048576 * 1000 / 65536 = 76000 ms.
// Multiplying first keeps the fractions of a second.
qint64 TRESTClient::AllowedMilliseconds() const
{
    return qint64(FTimeLimitSeconds) * 1000 + FBody.size() * 1000 / AllowanceBytesPerSecond;
}

// Counts from the sending of the request, not from the last slice. An overdue answer gives a
// negative rest, clamped to 0 so the timer fires on the next turn; the upper bound is what
// QTimer's int can hold.
void TRESTClient::RestartTimeLimit(QTimer &limit) const
{
    const qint64 remaining = AllowedMilliseconds() - FClock.elapsed();
    limit.start(int(std::clamp<qint64>(remaining, 0, std::numeric_limits<int>::max())));
}

void TRESTClient::CheckCertificate(QNetworkReply &reply, const QList<QSslError> &errors)
{
    TUntrustedCertificate presented;
    presented.Server = TPinnedCertificate::ServerOf(reply.url());
    // The configuration may hold no peer certificate yet; the first error's certificate then
    // stands in for it.
    presented.Certificate = reply.sslConfiguration().peerCertificate();
    if (presented.Certificate.isNull() && !errors.isEmpty())
        presented.Certificate = errors.first().certificate();
    presented.Errors = errors;
    const bool pinnedHere = !FPin.IsEmpty() && FPin.Server == presented.Server;
    const bool isThePinned = pinnedHere && presented.Pin().Sha256 == FPin.Sha256;
    // The pin excuses nothing but the errors IsNameOrIssuerError accepts; one other error in the
    // list and the connection fails, even with the pinned certificate.
    if (isThePinned && std::all_of(errors.cbegin(), errors.cend(),
                                   [](const QSslError &e) { return IsNameOrIssuerError(e.error()); })) {
        // Exactly these errors, each tied to its certificate: any other still fails the connection.
        reply.ignoreSslErrors(errors);
        return;
    }
    // Set when the pinned server shows a different certificate, not when the pinned one fails for
    // some other error.
    presented.Changed = pinnedHere && !isThePinned;
    // Returning without ignoring the errors lets Qt fail the handshake; CertificateError then
    // words its message from this record.
    FUntrusted = presented;
}

QString TRESTClient::TransportError(const QNetworkReply &reply, const QString &url) const
{
    const QString reason = reply.errorString();
    switch (reply.error()) {
    case QNetworkReply::ConnectionRefusedError:
        // Both texts go in with one arg call, so a percent escape in the address, such as %20, is
        // not taken for a place marker.
        return QStringLiteral("The server refused the connection (%1: %2). Check the server address and "
                              "port, and that the server is running.")
            .arg(url, reason);
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("The server was not found (%1: %2). Check the server address.")
            .arg(url, reason);
    // Aborts by Cancel, the time limit, the size limit or the progress handler were sorted out in
    // Exchange, which leaves Qt's own transfer timeout for these two codes.
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
        return QStringLiteral("The server did not answer within %1 seconds (%2). Check that the server is "
                              "running and reachable, or allow a longer transfer timeout.")
            .arg(FTimeoutSeconds)
            .arg(url);
    case QNetworkReply::SslHandshakeFailedError:
        return CertificateError(url, reason);
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("The server closed the connection before the answer was complete (%1: %2). "
                              "Try again; if it happens again, check the server.")
            .arg(url, reason);
    default:
        return QStringLiteral("The request failed (%1: %2). Check the server address, port and network.")
            .arg(url, reason);
    }
}

QString TRESTClient::CertificateError(const QString &url, const QString &reason) const
{
    // Asked first, because a changed certificate may also be one that can be pinned, and that
    // message would hide the change.
    if (FUntrusted && FUntrusted->Changed)
        return QStringLiteral(
                   "The server's certificate has changed since it was trusted (%1): this may not be "
                   "your server. Log in only when the server's administrator confirms that its "
                   "certificate was replaced; then press \"Forget the trusted certificate\" and run "
                   "the login test again to check the new one.")
            .arg(url);
    if (FUntrusted && FUntrusted->CanBePinned())
        return QStringLiteral(
                   "The server's certificate is not trusted (%1: %2). Set the CA certificate file "
                   "to the authority that issued it, or trust the server's own certificate when the "
                   "login test offers it.")
            .arg(url, reason);
    // Reached also when no certificate was recorded, for instance when the other end does not
    // speak TLS.
    return QStringLiteral("The secure connection failed (%1: %2). Check that the server's certificate "
                          "is trusted (install its authority or set the CA certificate file) and that "
                          "the server speaks HTTPS.")
        .arg(url, reason);
}

void TRESTClient::ConvertBodyToUtf8(const QNetworkReply &reply, const QString &url)
{
    const std::optional<QStringConverter::Encoding> byteOrderMark = QStringConverter::encodingForData(FBody);
    const QByteArray charset = CharsetOf(reply.rawHeader("Content-Type"));
    // No charset counts as UTF-8. A name Qt does not know yields no encoding, compares unequal and
    // goes on to the decoder check.
    const bool declaredUtf8 =
        charset.isEmpty() || QStringConverter::encodingForName(charset.constData()) == QStringConverter::Utf8;
    // The common case keeps the buffer as it is, without decoding or checking the bytes. A UTF-8
    // mark wins over a header that names another charset.
    if (byteOrderMark == QStringConverter::Utf8 || (!byteOrderMark && declaredUtf8)) {
        if (byteOrderMark)
            FBody.remove(0, Utf8ByteOrderMarkBytes);
        return;
    }
    // A byte-order mark tells the encoding for certain; otherwise the declared charset does.
    QStringDecoder decoder =
        byteOrderMark ? QStringDecoder(*byteOrderMark) : QStringDecoder(charset.constData());
    // The name comes from the server, so its length in the message is capped at 40 characters.
    const QString shownCharset = QString::fromLatin1(charset.left(40));
    if (!decoder.isValid())
        throw Exception(
            QStringLiteral("The server's answer from %1 is in the character set \"%2\", which this "
                           "program cannot read. Set the server to answer in UTF-8.")
                .arg(url, shownCharset));
    const QString text = decoder.decode(FBody);
    if (decoder.hasError())
        throw Exception(QStringLiteral("The server's answer from %1 is not valid %2 text. Check that the "
                                       "address points to the BioStar 2 API.")
                            .arg(url, byteOrderMark ? QStringLiteral("Unicode") : shownCharset));
    // A new buffer without the reserved room; Exchange adds the parser's padding after this
    // returns.
    FBody = text.toUtf8();
}
