/*
 * Drives the HTTP client through answers that come late, broken, too large, oddly encoded or from
 * an untrusted server, and checks the failure text and that the client works afterwards. Most
 * tests plant a fault or a canned answer in the simulator, call the API and compare the raised
 * message; where the exact bytes or their timing matter, a hand-written socket server answers
 * instead. The client turns the event loop while it waits, and timers and those servers run inside
 * that wait on the same thread. A limit, handler or lasting fault must be undone before the
 * closing check that the client is usable.
 */
#include "SimulatorFixture.h"

#include <QCryptographicHash>
#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <QTimer>

namespace {

// A loopback HTTP peer that gives every request the same raw answer and keeps
// the raw requests, for what the simulator's own HTTP library would hide.
class TRawPeer
{
public:
    // Listens on a port the system picks, which Port() reports. The answer is captured by value in
    // both handlers, so it outlives the constructor's argument for as long as connections arrive.
    // The handlers run only while an event loop turns, which here is the client's own wait.
    explicit TRawPeer(const QByteArray &answer)
    {
        FServer.listen(QHostAddress::LocalHost);
        QObject::connect(&FServer, &QTcpServer::newConnection, [this, answer] {
            QTcpSocket *socket = FServer.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, answer] {
                // An entry is what one readyRead delivered; the tests index the list as one entry
                // per request.
                FRequests.append(socket->readAll());
                // The blank line ends the request's headers. Until it has come nothing is sent, so
                // the client cannot see an answer to a request it is still writing.
                if (FRequests.back().contains("\r\n\r\n")) {
                    socket->write(answer);
                    // Closes only after the pending bytes are written. For an answer that promises
                    // more than it holds, this close is what tells the client that the rest will
                    // not come.
                    socket->disconnectFromHost();
                }
            });
        });
    }

    QString Port() const { return QString::number(FServer.serverPort()); }
    const QByteArrayList &Requests() const { return FRequests; }

    // Builds a complete answer: the length is counted from the body, so it can never disagree with
    // it. An answer that is meant to be cut short has to be written out by hand, as in the last
    // case of ErrorStatusesAndEmptyBodies.
    static QByteArray Answer(const QByteArray &status, const QByteArray &body)
    {
        return "HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\nConnection: close\r\n" +
               "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    }

private:
    QTcpServer FServer;
    QByteArrayList FRequests;
};

// The peer's login answer has no session header, so the client has no session to send. The next
// call must still carry the header, with nothing after the colon.
TEST(RawPeer, MissingSessionHeaderIsSentBackEmpty)
{
    TRawPeer peer(TRawPeer::Answer("200 OK", R"({"Response":{"code":"0","message":"Success"}})"));
    TDM_BS2API api(nullptr);
    TResponse response;
    api.Login(response, false, "127.0.0.1", peer.Port(), "admin", "admin", "1");
    api.getUsers(response, 1);
    ASSERT_EQ(peer.Requests().size(), 2);
    EXPECT_FALSE(peer.Requests()[0].contains("bs-session-id"));
    // The line breaks on both sides pin the whole header line, so a value after the colon would
    // fail the match.
    EXPECT_TRUE(peer.Requests()[1].contains("\r\nbs-session-id: \r\n")) << peer.Requests()[1].toStdString();
}

TEST(RawPeer, TimeAndAttendanceCallsSendTheirOwnSessionHeaderInstead)
{
    TRawPeer peer(TRawPeer::Answer("200 OK", R"({"Response":{"code":"0","message":"Success"}})"));
    TDM_BS2API api(nullptr);
    TResponse response;
    // The last argument is the peer's port here, where the other logins pass "1": the time and
    // attendance call goes to that port and so reaches the same peer.
    api.Login(response, false, "127.0.0.1", peer.Port(), "admin", "admin", peer.Port());
    api.taCall("report/daily", "{}", "POST", false);
    ASSERT_EQ(peer.Requests().size(), 2);
    const QByteArray &call = peer.Requests()[1];
    EXPECT_TRUE(call.startsWith("POST /tna/report/daily ")) << call.toStdString();
    EXPECT_TRUE(call.contains("\r\nbs-ta-session-id: \r\n")) << call.toStdString();
    // This text does not occur within "bs-ta-session-id", where "ta-" follows "bs-", so the check
    // fails only if the ordinary session header is sent too.
    EXPECT_FALSE(call.contains("bs-session-id")) << call.toStdString();
}

// The copy of a long answer into fresh memory is slow: at most a slice of it may be copied between
// two turns of the caller's event loop, whose window would not repaint meanwhile.
TEST(RawPeer, ALongAnswerIsCopiedASliceAtATurnOfTheCallersEventLoop)
{
    // 48 MiB, 50331648 bytes: at no more than 1 MiB a turn, the copy has to be spread over at
    // least 48 turns.
    const QByteArray body(48 << 20, 'x');
    TRawPeer peer(TRawPeer::Answer("200 OK", body));
    QNetworkAccessManager manager;
    TRESTClient client(&manager);
    QTimer turn;
    qsizetype copied = 0;
    qsizetype most = 0;
    // An interval of 0 fires on each turn of the event loop, so the growth of the body since the
    // previous firing is what was copied between two turns. The largest growth seen is kept in
    // most.
    QObject::connect(&turn, &QTimer::timeout, [&] {
        most = std::max(most, client.Body().size() - copied);
        copied = client.Body().size();
    });
    turn.start(0);
    // Execute returns only when the answer is complete and turns the loop meanwhile, so the timer
    // has to be running before this call.
    client.Execute("GET", "http://127.0.0.1:" + peer.Port() + "/", {}, {});
    turn.stop();
    EXPECT_EQ(client.Body(), body);
    EXPECT_LE(most, qsizetype(1) << 20);
}

TEST(RawPeer, ErrorStatusesAndEmptyBodies)
{
    struct Case
    {
        QByteArray answer;
        const char *expected;
    };
    // Of the empty answers only 500 is reported by its status; 302 and 401 get as far as the JSON
    // reader and fail there. A bare string is valid JSON but no object. The last answer promises
    // 40 bytes and sends 12 before the peer closes.
    const Case cases[] = {
        {TRawPeer::Answer("500 Internal Server Error", ""), "HTTPProtocolError:500"},
        {TRawPeer::Answer("302 Found", ""), "The server's answer is not readable JSON"},
        {TRawPeer::Answer("401 Unauthorized", ""), "The server's answer is not readable JSON"},
        {TRawPeer::Answer("200 OK", "\"just text\""), "The server's answer is not a JSON object"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 40\r\n\r\n{\"Response\":", "closed the connection"},
    };
    // A new peer and a new client for each case, so no session or open connection carries over
    // from the one before.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answer.toStdString());
        TRawPeer peer(c.answer);
        TDM_BS2API api(nullptr);
        TResponse response;
        const QString message =
            FailureOf([&] { api.Login(response, false, "127.0.0.1", peer.Port(), "a", "b", "1"); });
        EXPECT_TRUE(message.startsWith(c.expected) || message.contains(c.expected)) << Text(message);
    }
}

// Starts every test logged in to a simulator with default options, whose group 1 lists 300 users.
class TransportTest : public SimulatorTest
{
protected:
    void SetUp() override
    {
        SimulatorTest::SetUp();
        LogIn();
    }

    // Makes a full list call to show that the failure before it left nothing behind in the client.
    // Call it only once planted faults are used up or cleared and the size limit is raised again,
    // or this call meets them too.
    void ExpectUsable()
    {
        TResponse response;
        TUsers users;
        api.getUsersList(response, users, 1);
        EXPECT_TRUE(response.ok);
        EXPECT_EQ(users.user.size(), 300u);
    }
};

TEST_F(TransportTest, EveryServerFaultIsAReadableFailure)
{
    using bs2sim::FaultKind;
    struct Case
    {
        FaultKind kind;
        int value;
        const char *expected;
    };
    // The leading "1" is put there by getUsersList; the same kinds of failure from Login and
    // getUsers come without it. Truncated and Drop differ in what the client sees: the first ends
    // as unreadable JSON, the second as a connection closed too early.
    const Case cases[] = {
        {FaultKind::Status, 500, "1HTTPProtocolError:500"},
        {FaultKind::Status, 403, "1HTTPProtocolError:403"},
        {FaultKind::Malformed, 0, "1The server's answer is not readable JSON"},
        {FaultKind::Truncated, 0, "1The server's answer is not readable JSON"},
        {FaultKind::JsonArray, 0, "1The server's answer is not a JSON object"},
        {FaultKind::Drop, 0, "1The server closed the connection before the answer was complete"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        // Planted with -1, the fault is lifted by clearFaults below. The tests that plant one with
        // 1 make their next request without clearing anything.
        sim->addFault({c.kind, c.value, "users", -1});
        TResponse response;
        TUsers users;
        const QString message = FailureOf([&] { api.getUsersList(response, users, 1); });
        EXPECT_TRUE(message.startsWith(c.expected)) << Text(message);
        // A request that fails before any row is read must leave the caller's list as it was, here
        // empty.
        EXPECT_TRUE(users.user.empty());
        sim->clearFaults();
        ExpectUsable();
    }
}

// The client's own timeout has to end the wait. The bound of 3500 ms lies between the timeout of 1
// second and the delay of 4000, so a client that sat out the delay would fail it.
TEST_F(TransportTest, SilentServerEndsInTheTransferTimeout)
{
    api.SetTransferTimeout(1);
    sim->addFault({bs2sim::FaultKind::Delay, 4000, "users", 1});
    QElapsedTimer clock;
    clock.start();
    TResponse response;
    const QString message = FailureOf([&] { api.getUsers(response, 1); });
    EXPECT_LT(clock.elapsed(), 3500);
    EXPECT_EQ(message, "The server did not answer within 1 seconds (" + ApiAddress() +
                           "users?limit=0&group_id=1). Check that the server is running and reachable, or "
                           "allow a longer transfer timeout.");
    // The wait cursor has to be taken off on the failing path too, or the application would look
    // busy for good.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    ExpectUsable();
}

TEST_F(TransportTest, NoServerOrABadAddress)
{
    // The port is noted before the stop, so that the login goes to an address where a server was
    // listening a moment ago and none is now.
    const QString stoppedPort = QString::number(port);
    sim->stop();
    TResponse response;
    EXPECT_TRUE(
        FailureOf([&] {
            api.Login(response, false, "127.0.0.1", stoppedPort, "admin", "admin", "1");
        }).startsWith("The server refused the connection (http://127.0.0.1:" + stoppedPort + "/api/login"));
    EXPECT_TRUE(FailureOf([&] {
                    api.Login(response, false, "", "80", "admin", "admin", "1");
                }).startsWith("The server address \"http://:80/api/login\" is not valid"));
}

// The 300 delay keeps the first request waiting, and the timer fires 50 ms in, from the event loop
// that the wait itself turns. The second request is therefore made from inside the first, which
// must refuse it and still finish normally.
TEST_F(TransportTest, WaitShowsABusyCursorAndRefusesASecondRequest)
{
    sim->addFault({bs2sim::FaultKind::Delay, 300, "users", 1});
    QString nested;
    Qt::CursorShape shapeWhileWaiting = Qt::ArrowCursor;
    QTimer::singleShot(50, [&] {
        // A null pointer means no override cursor is set; the shape then stays the arrow and the
        // comparison below fails.
        if (const QCursor *cursor = QGuiApplication::overrideCursor())
            shapeWhileWaiting = cursor->shape();
        TResponse inner;
        // FailureOf catches the exception inside the timer's handler, since Qt does not support
        // exceptions that leave a slot and pass through its event loop. The inner call has its own
        // response, so it cannot overwrite the outer one.
        nested = FailureOf([&] { api.getUsers(inner, 1); });
    });
    TResponse response;
    api.getUsers(response, 1);
    EXPECT_TRUE(response.ok);
    EXPECT_EQ(shapeWhileWaiting, Qt::WaitCursor);
    EXPECT_EQ(nested,
              "The server client is still waiting for an earlier answer; try again when it has finished.");
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(TransportTest, ProgressReachesTheWholeAnswer)
{
    // Starting at -1 lets a first report of 0 bytes pass the check that progress never goes back.
    qint64 lastReceived = -1;
    qint64 lastTotal = -1;
    int calls = 0;
    api.SetProgressHandler([&](qint64 received, qint64 total) {
        EXPECT_GE(received, lastReceived);
        lastReceived = received;
        lastTotal = total;
        ++calls;
    });
    const QString text = api.Get(ApiAddress() + "users?limit=0&group_id=1");
    EXPECT_GT(calls, 0);
    // Progress counts bytes, while a QString counts UTF-16 units, so the text is turned back into
    // UTF-8 before its size is compared.
    EXPECT_EQ(lastReceived, text.toUtf8().size());
    EXPECT_EQ(lastTotal, lastReceived);

    // A handler that fails ends the request with its message.
    api.SetProgressHandler([](qint64, qint64) { throw Exception("stopped by the operator"); });
    EXPECT_EQ(FailureOf([&] { api.Get(ApiAddress() + "users?limit=0&group_id=1"); }),
              "stopped by the operator");
    // The handler that throws must go first, or it would end the next request as well.
    api.SetProgressHandler(nullptr);
    ExpectUsable();
}

TEST_F(TransportTest, AnswersBeyondTheLimitAreRefused)
{
    api.SetMaxAnswerBytes(4096);
    TResponse response;
    TUsers users;
    EXPECT_TRUE(FailureOf([&] { api.getUsersList(response, users, 1); })
                    .startsWith("1The server's answer from " + ApiAddress() +
                                "users?limit=0&group_id=1 is larger "
                                "than 4096 bytes"));
    // 1 GiB, far above the size of the full list, which the 4096 limit refused.
    api.SetMaxAnswerBytes(qint64(1) << 30);
    ExpectUsable();
}

// Whether the answer arrives whole before the client reads it or in parts, it is refused once, and
// the wait ends (a refused answer left unread must not keep the client reading it for ever).
TEST_F(TransportTest, AnswersBeyondTheLimitAreRefusedHoweverTheyArrive)
{
    api.SetMaxAnswerBytes(4096);
    // Each body is two bytes longer than the number, because "{}" follows the spaces: the smallest
    // has 4099 bytes, three over the limit, and the largest 3145730.
    for (const int bytes : {4097, 6000, 65536, 3 << 20}) {
        SCOPED_TRACE(bytes);
        // Leading spaces are valid JSON, so nothing but the size can be the reason for a refusal.
        // The canned answer is for group 3, which leaves group 1 as it is for ExpectUsable.
        sim->setAnswer("GET", "/api/users?limit=0&group_id=3", 200, std::string(bytes, ' ') + "{}");
        TResponse response;
        TUsers users;
        EXPECT_TRUE(
            FailureOf([&] { api.getUsersList(response, users, 3); }).contains("larger than 4096 bytes"));
    }
    api.SetMaxAnswerBytes(qint64(1) << 30);
    ExpectUsable();
}

TEST_F(TransportTest, AnswerIsReadInItsDeclaredCharsetWithoutAByteOrderMark)
{
    // Ends inside the open string of the name, and rest closes it, so each case can put the name
    // between them in its own encoding.
    const QByteArray rows = "{\"UserCollection\":{\"total\":\"1\",\"rows\":[{\"user_id\":\"7\",\"name\":\"";
    const QByteArray rest = "\"}]},\"Response\":{\"code\":\"0\"}}";
    const QString name = QString::fromUtf8("Jos\u00e9 Mu\u00f1oz \u20ac");
    struct Case
    {
        const char *title;
        QByteArray body;
        const char *contentType;
    };
    // Every character here is one UTF-16 unit, so the three sizes add up to the units and twice
    // that to the bytes. The temporary QString lives until the end of the expression, by which
    // time QByteArray has copied its data. utf16() gives the host's byte order, and FF FE
    // announces little-endian.
    const QByteArray utf16 = QByteArray("\xFF\xFE", 2) +
                             QByteArray(reinterpret_cast<const char *>(QString(rows + name + rest).utf16()),
                                        (rows.size() + name.size() + rest.size()) * 2);
    // The same name in each encoding: in windows-1252 the accented letters are the bytes E9 and F1
    // and the euro sign is 80. A byte-order mark must be dropped before parsing, and without a
    // declared charset it also decides the encoding, as in the UTF-16 case.
    const Case cases[] = {
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + rows + name.toUtf8() + rest, "application/json"},
        {"quoted UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + rows + name.toUtf8() + rest,
         "application/json; charset=\"utf-8\""},
        {"windows-1252", rows + "Jos\xE9 Mu\xF1oz \x80" + rest, "application/json; charset=windows-1252"},
        {"UTF-16 by its byte-order mark", utf16, "application/json"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        sim->setAnswer("GET", "/api/users?limit=0&group_id=9", 200, c.body.toStdString(),
                       {{"Content-Type", c.contentType}});
        TResponse response;
        TUsers users;
        api.getUsersList(response, users, 9);
        EXPECT_TRUE(response.ok);
        ASSERT_EQ(users.user.size(), 1u);
        EXPECT_EQ(users.user[0]->Name(), name);
    }

    // Latin-1 has no euro sign.
    sim->setAnswer("GET", "/api/users?limit=0&group_id=9", 200, (rows + "Jos\xE9" + rest).toStdString(),
                   {{"Content-Type", "application/json; charset=ISO-8859-1"}});
    TResponse response;
    TUsers users;
    api.getUsersList(response, users, 9);
    ASSERT_EQ(users.user.size(), 1u);
    EXPECT_EQ(users.user[0]->Name(), QString::fromUtf8("Jos\u00e9"));

    // A charset the client does not know is refused by name even though this body is plain ASCII.
    sim->setAnswer("GET", "/api/users?limit=0&group_id=9", 200, (rows + "x" + rest).toStdString(),
                   {{"Content-Type", "application/json; charset=x-klingon"}});
    EXPECT_EQ(FailureOf([&] { api.getUsersList(response, users, 9); }),
              "1The server's answer from " + ApiAddress() +
                  "users?limit=0&group_id=9 is in the character set \"x-klingon\", which this program cannot "
                  "read. Set the server to answer in UTF-8.");
    ExpectUsable();
}

TEST_F(TransportTest, DrippingServerEndsWithinTheTimeLimit)
{
    // Each byte restarts the transfer timeout; only the limit on the whole answer ends the wait.
    api.SetTransferTimeout(30);
    // The limit on the whole answer is 1 second.
    api.SetRequestTimeLimit(1);
    sim->addFault({bs2sim::FaultKind::Drip, 100, "users", 1}); // the list would take minutes
    QElapsedTimer clock;
    clock.start();
    TResponse response;
    TUsers users;
    const QString message = FailureOf([&] { api.getUsersList(response, users, 1); });
    EXPECT_EQ(message,
              "1The server took longer than 1 seconds to send its answer (" + ApiAddress() +
                  "users?limit=0&group_id=1), which is too slow to wait for. Check the server and the "
                  "network, or allow a longer request time limit.");
    // The bound is also below the 30 second transfer timeout, so a wait ended by that timeout
    // could not pass.
    EXPECT_LT(clock.elapsed(), 20000) << "a hang, not the limit";
    EXPECT_TRUE(users.user.empty());
    ExpectUsable();
}

// The limit is 1 second, yet an answer that needs more than twice that must succeed, because data
// keeps arriving at a good pace. It is the counterpart of the dripping server above, where the
// same limit ends the wait.
TEST(PacedPeer, LargeAnswerThatKeepsArrivingEarnsMoreTime)
{
    // 2.4 s or more for the whole answer at 320 KiB a second, well above the pace the limit asks for.
    const int blocks = 25;
    // 32 KiB a block, so 25 blocks make 819200 bytes, the length announced in the header.
    const QByteArray block(32 * 1024, 'x');
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QTimer pace;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket *socket = server.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [&, socket] {
            socket->readAll();
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                          QByteArray::number(blocks * block.size()) + "\r\n\r\n");
            int sent = 0;
            // The count lives in the handler's own copy, which mutable lets it change, since the
            // local variable is gone when the timer fires. With the socket as context the
            // connection ends when the socket does.
            QObject::connect(&pace, &QTimer::timeout, socket, [&, socket, sent]() mutable {
                socket->write(block);
                // Stopping at exactly 25 blocks keeps the bytes sent equal to the announced
                // length.
                if (++sent == blocks)
                    pace.stop();
            });
            pace.start(100);
        });
    });
    TDM_BS2API api(nullptr);
    api.SetRequestTimeLimit(1);
    EXPECT_EQ(api.Get("http://127.0.0.1:" + QString::number(server.serverPort()) + "/").size(),
              blocks * block.size());
}

TEST_F(TransportTest, CancelEndsTheWaitAndTheClientStaysUsable)
{
    sim->addFault({bs2sim::FaultKind::Drip, 100, "users", 1});
    // Cancelled from inside the wait, as the progress dialog's button does.
    api.SetProgressHandler([&](qint64 received, qint64) {
        // Waiting for the first bytes makes sure the cancel meets an answer that is already
        // arriving.
        if (received > 0)
            api.CancelRequest();
    });
    TResponse response;
    TUsers users;
    EXPECT_EQ(FailureOf([&] { api.getUsersList(response, users, 1); }),
              "1The request to " + ApiAddress() +
                  "users?limit=0&group_id=1 was cancelled before the server had "
                  "answered.");
    // Left in place, this handler would cancel the next request too.
    api.SetProgressHandler(nullptr);
    api.CancelRequest(); // between requests: nothing to end
    ExpectUsable();
}

// Counts the key presses it receives.
class TKeyCounter : public QObject
{
public:
    int Presses = 0;

protected:
    // Counts at the point of delivery: a key press that is dropped on its way never reaches this
    // method. The base class still handles the event as usual.
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress)
            ++Presses;
        return QObject::event(event);
    }
};

TEST_F(TransportTest, WaitLetsInputReachOnlyWhatTheAdmissionAllows)
{
    TKeyCounter admitted;
    TKeyCounter other;
    // The admission is asked about the receiver of the input, and only the first counter is let
    // through.
    api.SetInputAdmission([&](QObject *receiver) { return receiver == &admitted; });
    sim->addFault({bs2sim::FaultKind::Delay, 300, "users", 1});
    QTimer::singleShot(50, [&] {
        // Posted from inside the wait, so the waiting loop is what delivers or drops it. postEvent
        // takes ownership of the event, which is why nothing deletes it here.
        QCoreApplication::postEvent(&admitted,
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        QCoreApplication::postEvent(&other, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier));
    });
    TResponse response;
    api.getUsers(response, 1);
    // The admission refers to a local object, so it is removed before that object goes out of
    // scope; the client belongs to the fixture and lives longer.
    api.SetInputAdmission(nullptr);
    EXPECT_EQ(admitted.Presses, 1);
    EXPECT_EQ(other.Presses, 0) << "input for anything else is dropped while the request waits";
}

// Does not log in during SetUp, since a login fails until the client is told to trust the
// certificate.
class HttpsTest : public SimulatorTest
{
protected:
    bs2sim::Options SimulatorOptions() const override
    {
        bs2sim::Options options;
        options.https = true;
        return options;
    }
};

TEST_F(HttpsTest, CertificateMustBeTrusted)
{
    TResponse response;
    const QString refused = FailureOf(
        [&] { api.Login(response, true, "127.0.0.1", QString::number(port), "admin", "admin", "1"); });
    EXPECT_TRUE(refused.startsWith("The server's certificate is not trusted (" + ApiAddress() + "login"))
        << Text(refused);
    EXPECT_TRUE(refused.contains("Set the CA certificate file"));

    // The simulator's certificate file serves as the authority, after which the same login
    // succeeds.
    api.SetCACertificateFile(QString::fromStdString(sim->certificateFile()));
    LogIn();
    TUsers users;
    api.getUsersList(response, users, 1);
    EXPECT_EQ(users.user.size(), 300u);

    // Trust taken away again is not kept by an open connection.
    api.SetCACertificateFile(QString());
    EXPECT_TRUE(
        FailureOf([&] { api.getUsers(response, 1); }).startsWith("The server's certificate is not trusted"));
}

// A server whose own self-signed certificate names another host than the address the client uses.
class OtherHostCertificateTest : public SimulatorTest
{
protected:
    bs2sim::Options SimulatorOptions() const override
    {
        bs2sim::Options options;
        options.https = true;
        options.certificateHost = "bs2.example.com";
        return options;
    }

    // Reads the file anew at each call, so after the simulator is replaced it gives the digest of
    // the new certificate.
    QByteArray Digest() const
    {
        const QList<QSslCertificate> certificates =
            QSslCertificate::fromPath(QString::fromStdString(sim->certificateFile()));
        EXPECT_EQ(certificates.size(), 1);
        // value(0) gives a null certificate for an empty list, where indexing would read out of
        // range.
        return certificates.value(0).digest(QCryptographicHash::Sha256);
    }
    // The address and port a pin is bound to, in the form TPinnedCertificate::ServerOf makes from
    // a URL.
    QString Server() const { return "127.0.0.1:" + QString::number(port); }
    QString LoginFailure()
    {
        TResponse response;
        return FailureOf(
            [&] { api.Login(response, true, "127.0.0.1", QString::number(port), "admin", "admin", "1"); });
    }
};

TEST_F(OtherHostCertificateTest, RefusedEvenWithItsCertificateAsAuthorityAndOfferedForPinning)
{
    // With the certificate accepted as an authority, the host name is what still stands in the
    // way, and the message must say so.
    api.SetCACertificateFile(QString::fromStdString(sim->certificateFile()));
    const QString refused = LoginFailure();
    EXPECT_TRUE(refused.startsWith("The server's certificate is not trusted (" + ApiAddress() + "login"))
        << Text(refused);
    EXPECT_TRUE(refused.contains("host name")) << Text(refused);

    // Filled by the refused login. It is asserted to hold a value before it is read, since reading
    // an empty optional is undefined.
    const std::optional<TUntrustedCertificate> &presented = api.UntrustedCertificate();
    ASSERT_TRUE(presented);
    EXPECT_EQ(presented->Server, Server());
    EXPECT_EQ(presented->Pin().Sha256, Digest());
    EXPECT_TRUE(presented->CanBePinned());
    // No pin was set, so there is nothing the certificate could have changed from.
    EXPECT_FALSE(presented->Changed);
    EXPECT_TRUE(std::any_of(presented->Errors.cbegin(), presented->Errors.cend(),
                            [](const QSslError &e) { return e.error() == QSslError::HostNameMismatch; }));
    const QString description = presented->Description();
    // The start date varies with the run, so only the century of the year is compared.
    for (const QString &part :
         {QString("Subject: CN=bs2.example.com, O=bs2sim"), QString("Made for: bs2.example.com"),
          QString("Issuer: CN=bs2.example.com, O=bs2sim"), QString("Valid from 20"),
          "SHA-256 fingerprint: " + FingerprintText(Digest())})
        EXPECT_TRUE(description.contains(part)) << Text(part) << "\n" << Text(description);
}

TEST_F(OtherHostCertificateTest, PinnedCertificateIsAcceptedForItsServerOnly)
{
    // The digest is right but the port is 1, so the pin belongs to another server and must not
    // help.
    api.SetPinnedCertificate({"127.0.0.1:1", Digest()});
    EXPECT_TRUE(LoginFailure().startsWith("The server's certificate is not trusted"));

    api.SetPinnedCertificate({Server(), Digest()});
    LogIn();
    // The refusal recorded by the failed login above is cleared once a login succeeds.
    EXPECT_FALSE(api.UntrustedCertificate());
    TResponse response;
    TUsers users;
    api.getUsersList(response, users, 1);
    EXPECT_EQ(users.user.size(), 300u);

    // A pin taken away is not kept by an open connection.
    api.SetPinnedCertificate({});
    EXPECT_TRUE(
        FailureOf([&] { api.getUsers(response, 1); }).startsWith("The server's certificate is not trusted"));
}

TEST_F(OtherHostCertificateTest, ReplacedCertificateAfterPinningIsRefused)
{
    // Taken before the restart, because Digest() afterwards reads the new certificate.
    const TPinnedCertificate pin{Server(), Digest()};
    api.SetPinnedCertificate(pin);
    LogIn();

    // The server comes back on the same address with a new key and certificate.
    sim.reset();
    // The old simulator is destroyed first so that its port is free; start(port) then has to get
    // that very port, or the pin would not apply to the new server.
    sim = std::make_unique<bs2sim::Simulator>(SimulatorOptions());
    ASSERT_EQ(sim->start(port), port);
    // Makes sure the certificate really was replaced; with the old one the request would succeed
    // and the test would prove nothing.
    ASSERT_NE(Digest(), pin.Sha256);
    TResponse response;
    const QString refused = FailureOf([&] { api.getUsers(response, 1); });
    EXPECT_TRUE(refused.startsWith("The server's certificate has changed since it was trusted (" +
                                   ApiAddress() + "users?limit=0&group_id=1): this may not be your server."))
        << Text(refused);
    EXPECT_TRUE(refused.contains("press \"Forget the trusted certificate\" and run the login test again"));
    ASSERT_TRUE(api.UntrustedCertificate());
    EXPECT_TRUE(api.UntrustedCertificate()->Changed);
    // Unlike a certificate seen for the first time, a changed one is not offered for pinning: the
    // user must first forget the old one.
    EXPECT_FALSE(api.UntrustedCertificate()->CanBePinned());
}

TEST(PinnedCertificate, SettingsFormReadsBackAndBadTextIsNoPin)
{
    // 32 bytes is the length of a SHA-256 digest.
    const TPinnedCertificate pin{"[::1]:8443", QByteArray(32, '\xAB')};
    const TPinnedCertificate back = TPinnedCertificate::FromText(pin.Text());
    EXPECT_EQ(back.Server, pin.Server);
    EXPECT_EQ(back.Sha256, pin.Sha256);
    // In turn: nothing at all, a server without a digest, a digest that is too short, a digest
    // without a server, and 64 characters that are not all hexadecimal digits. Each must read as
    // no pin, not as half of one.
    for (const char *bad : {"", "127.0.0.1:443", "127.0.0.1:443 abcd",
                            " 00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff",
                            "h:1 zz112233445566778899aabbccddeeff00112233445566778899aabbccddeeff"})
        EXPECT_TRUE(TPinnedCertificate::FromText(bad).IsEmpty()) << bad;
    // A URL without a port gets 443, the default for https, and an IPv6 address keeps its
    // brackets, so the port stays apart from the address.
    EXPECT_EQ(TPinnedCertificate::ServerOf(QUrl("https://[::1]/api/")), "[::1]:443");
    EXPECT_EQ(TPinnedCertificate::ServerOf(QUrl("https://10.0.0.5:8443/api/")), "10.0.0.5:8443");
}

TEST(CACertificateFile, UnreadableOrEmptyFilesAreRefused)
{
    TDM_BS2API api(nullptr);
    EXPECT_TRUE(FailureOf([&] {
                    api.SetCACertificateFile("/nonexistent/ca.pem");
                }).startsWith("The CA certificate file \"/nonexistent/ca.pem\" cannot be read"));
    QTemporaryFile notACertificate;
    ASSERT_TRUE(notACertificate.open());
    notACertificate.write("hello");
    // Pushes the text out of the write buffer, so that the client, which opens the file by name,
    // finds it there.
    notACertificate.flush();
    EXPECT_EQ(FailureOf([&] { api.SetCACertificateFile(notACertificate.fileName()); }),
              "The CA certificate file \"" + notACertificate.fileName() +
                  "\" holds no certificate in PEM or DER form; choose the server's authority certificate.");
}

} // namespace
