#include "SimulatorFixture.h"

#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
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
    explicit TRawPeer(const QByteArray &answer)
    {
        FServer.listen(QHostAddress::LocalHost);
        QObject::connect(&FServer, &QTcpServer::newConnection, [this, answer] {
            QTcpSocket *socket = FServer.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, answer] {
                FRequests.append(socket->readAll());
                if (FRequests.back().contains("\r\n\r\n")) {
                    socket->write(answer);
                    socket->disconnectFromHost();
                }
            });
        });
    }

    QString Port() const { return QString::number(FServer.serverPort()); }
    const QByteArrayList &Requests() const { return FRequests; }

    static QByteArray Answer(const QByteArray &status, const QByteArray &body)
    {
        return "HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\nConnection: close\r\n" +
               "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    }

private:
    QTcpServer FServer;
    QByteArrayList FRequests;
};

TEST(RawPeer, MissingSessionHeaderIsSentBackEmpty)
{
    TRawPeer peer(TRawPeer::Answer("200 OK", R"({"Response":{"code":"0","message":"Success"}})"));
    TDM_BS2API api(nullptr);
    TResponse response;
    api.Login(response, false, "127.0.0.1", peer.Port(), "admin", "admin", "1");
    api.getUsers(response, 1);
    ASSERT_EQ(peer.Requests().size(), 2);
    EXPECT_FALSE(peer.Requests()[0].contains("bs-session-id"));
    EXPECT_TRUE(peer.Requests()[1].contains("\r\nbs-session-id: \r\n")) << peer.Requests()[1].toStdString();
}

TEST(RawPeer, ErrorStatusesAndEmptyBodies)
{
    struct Case
    {
        QByteArray answer;
        const char *expected;
    };
    const Case cases[] = {
        {TRawPeer::Answer("500 Internal Server Error", ""), "HTTPProtocolError:500"},
        {TRawPeer::Answer("302 Found", ""), "The server's answer is not readable JSON"},
        {TRawPeer::Answer("401 Unauthorized", ""), "The server's answer is not readable JSON"},
        {TRawPeer::Answer("200 OK", "\"just text\""), "The server's answer is not a JSON object"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 40\r\n\r\n{\"Response\":", "closed the connection"},
    };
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

class TransportTest : public SimulatorTest
{
protected:
    void SetUp() override
    {
        SimulatorTest::SetUp();
        LogIn();
    }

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
        sim->addFault({c.kind, c.value, "users", -1});
        TResponse response;
        TUsers users;
        const QString message = FailureOf([&] { api.getUsersList(response, users, 1); });
        EXPECT_TRUE(message.startsWith(c.expected)) << Text(message);
        EXPECT_TRUE(users.user.empty());
        sim->clearFaults();
        ExpectUsable();
    }
}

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
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    ExpectUsable();
}

TEST_F(TransportTest, NoServerOrABadAddress)
{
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

TEST_F(TransportTest, WaitShowsABusyCursorAndRefusesASecondRequest)
{
    sim->addFault({bs2sim::FaultKind::Delay, 300, "users", 1});
    QString nested;
    Qt::CursorShape shapeWhileWaiting = Qt::ArrowCursor;
    QTimer::singleShot(50, [&] {
        if (const QCursor *cursor = QGuiApplication::overrideCursor())
            shapeWhileWaiting = cursor->shape();
        TResponse inner;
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
    EXPECT_EQ(lastReceived, text.toUtf8().size());
    EXPECT_EQ(lastTotal, lastReceived);

    // A handler that fails ends the request with its message.
    api.SetProgressHandler([](qint64, qint64) { throw Exception("stopped by the operator"); });
    EXPECT_EQ(FailureOf([&] { api.Get(ApiAddress() + "users?limit=0&group_id=1"); }),
              "stopped by the operator");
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
    api.SetMaxAnswerBytes(qint64(1) << 30);
    ExpectUsable();
}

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
    EXPECT_TRUE(refused.startsWith("The secure connection failed (" + ApiAddress() + "login"))
        << Text(refused);
    EXPECT_TRUE(refused.contains("set the CA certificate file"));

    api.SetCACertificateFile(QString::fromStdString(sim->certificateFile()));
    LogIn();
    TUsers users;
    api.getUsersList(response, users, 1);
    EXPECT_EQ(users.user.size(), 300u);

    // Trust taken away again is not kept by an open connection.
    api.SetCACertificateFile(QString());
    EXPECT_TRUE(FailureOf([&] { api.getUsers(response, 1); }).startsWith("The secure connection failed"));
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
    notACertificate.flush();
    EXPECT_EQ(FailureOf([&] { api.SetCACertificateFile(notACertificate.fileName()); }),
              "The CA certificate file \"" + notACertificate.fileName() +
                  "\" holds no certificate in PEM or DER form; choose the server's authority certificate.");
}

} // namespace
