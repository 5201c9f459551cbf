// The simulator's operating-system layer: connections found among the process's sockets by their
// ports and shut down. Also cross-built for Windows and run under wine.
#include "SimulatorPlatform.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
using Socket = SOCKET;
const Socket NoSocket = INVALID_SOCKET;
void closeSocket(Socket socket)
{
    closesocket(socket);
}
#else
using Socket = int;
const Socket NoSocket = -1;
void closeSocket(Socket socket)
{
    close(socket);
}
#endif

class OwnedSocket
{
public:
    explicit OwnedSocket(Socket socket = NoSocket) : FSocket(socket) {}
    OwnedSocket(OwnedSocket &&other) noexcept : FSocket(std::exchange(other.FSocket, NoSocket)) {}
    OwnedSocket &operator=(OwnedSocket &&other) noexcept
    {
        std::swap(FSocket, other.FSocket);
        return *this;
    }
    ~OwnedSocket()
    {
        if (FSocket != NoSocket)
            closeSocket(FSocket);
    }
    Socket get() const { return FSocket; }

private:
    Socket FSocket;
};

sockaddr_in loopbackAddress(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<unsigned short>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

int localPort(Socket socket)
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    getsockname(socket, reinterpret_cast<sockaddr *>(&address), &length);
    return ntohs(address.sin_port);
}

struct Connection
{
    OwnedSocket client;
    OwnedSocket server;
};

// A listening socket on an ephemeral loopback port.
class Listener
{
public:
    Listener() : FSocket(socket(AF_INET, SOCK_STREAM, 0))
    {
        const sockaddr_in address = loopbackAddress(0);
        EXPECT_EQ(bind(FSocket.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
        EXPECT_EQ(listen(FSocket.get(), 8), 0);
        port = localPort(FSocket.get());
    }

    Connection connect()
    {
        Connection connection{OwnedSocket(socket(AF_INET, SOCK_STREAM, 0)), OwnedSocket()};
        const sockaddr_in address = loopbackAddress(port);
        EXPECT_EQ(
            ::connect(connection.client.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address),
            0);
        connection.server = OwnedSocket(accept(FSocket.get(), nullptr, nullptr));
        EXPECT_NE(connection.server.get(), NoSocket);
        return connection;
    }

    int port = 0;

private:
    OwnedSocket FSocket;
};

void sendText(Socket socket, const std::string &text)
{
    ASSERT_EQ(send(socket, text.data(), int(text.size()), 0), int(text.size()));
}

// What the client end reads next: the text sent, or "" at the end of the stream.
std::string nextRead(Socket socket)
{
    // Only catches a hang: a connection left open would otherwise block the test for good.
#ifdef _WIN32
    const DWORD timeout = 30000;
#else
    const timeval timeout{30, 0};
#endif
    setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char *>(&timeout), sizeof timeout);
    char buffer[16];
    const int count = int(recv(socket, buffer, sizeof buffer, 0));
    return count < 0 ? "(no answer in 30 s)" : std::string(buffer, std::size_t(count));
}

// Two connections to the site's port and one to another port.
class ShutDownConnections : public ::testing::Test
{
protected:
    // Sending on a connection that was wrongly shut down must fail the test, not end it.
    ShutDownConnections() { bs2sim::ignoreBrokenPipes(); }

#ifdef _WIN32
    struct Winsock
    {
        Winsock()
        {
            WSADATA data;
            WSAStartup(MAKEWORD(2, 2), &data);
        }
    };
    Winsock FWinsock;
#endif
    Listener site;
    Listener other;
    Connection first = site.connect();
    Connection second = site.connect();
    Connection elsewhere = other.connect();
};

TEST_F(ShutDownConnections, EndsTheOneConnectionWithBothPorts)
{
    bs2sim::shutDownConnections(site.port, localPort(first.client.get()));
    EXPECT_EQ(nextRead(first.client.get()), "");
    for (const Connection *untouched : {&second, &elsewhere}) {
        sendText(untouched->server.get(), "x");
        EXPECT_EQ(nextRead(untouched->client.get()), "x") << "a connection on other ports stays open";
    }
}

TEST_F(ShutDownConnections, EndsEveryConnectionOfTheLocalPortWithoutAPeerPort)
{
    bs2sim::shutDownConnections(site.port, -1);
    EXPECT_EQ(nextRead(first.client.get()), "");
    EXPECT_EQ(nextRead(second.client.get()), "");
    sendText(elsewhere.server.get(), "x");
    EXPECT_EQ(nextRead(elsewhere.client.get()), "x") << "a connection to another port stays open";
}

} // namespace
