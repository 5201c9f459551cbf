#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

// An in-process stand-in for the access-control server's REST API: login with a session header,
// users with photos (list, v2 search, read, add, change, delete), custom fields, user groups,
// cards, Wiegand formats, events, doors, devices, event types and the T&A base; generated data of any size,
// HTTP or HTTPS on loopback, and injected faults. The server answers on its own threads; every public call is
// thread-safe.
namespace bs2sim {

struct Options
{
    int users = 300;    // generated users
    int spareCards = 0; // unassigned cards beside the users' own, for paging through many
    int events = 240;   // access log entries, seven minutes apart from 2024-03-01T06:00:00Z
    unsigned seed = 1;  // same seed, same data
    bool https = false; // self-signed certificate made at start
    std::string
        certificateHost; // the one host name the certificate is made for; "" = 127.0.0.1 and localhost
    std::string adminLogin = "admin";
    std::string adminPassword = "admin"; // configurable; the demo sets its own
};

enum class FaultKind
{
    Delay,     // answer normally after `value` milliseconds
    Status,    // answer the HTTP status `value` with a failure envelope
    Malformed, // a body that is not JSON
    Truncated, // the real answer cut in half; Content-Length states the bytes actually sent
    JsonArray, // a body that is a JSON array instead of an object
    Drop,      // the connection is closed without an answer; a client that resends a request once
               // when a reused connection closes (Qt does) needs times >= 2 to see it
    Drip       // the real answer, one byte every `value` milliseconds (1000 when 0) after the first
};

struct Fault
{
    FaultKind kind;
    int value = 0;          // Delay, Drip: milliseconds; Status: the HTTP status to answer
    std::string pathPrefix; // which requests ("" = all), matched against the path after /api/
    int times = -1;         // how many requests it hits, -1 = until cleared
};

struct RecordedRequest
{
    std::string method, path;                   // path as sent, with its query
    std::map<std::string, std::string> headers; // header names lower-case
    std::string body;
};

class Simulator
{
public:
    explicit Simulator(Options options = {});
    ~Simulator(); // stops the server

    Simulator(const Simulator &) = delete;
    Simulator &operator=(const Simulator &) = delete;

    int start(int port = 0); // listens on 127.0.0.1; 0 = ephemeral; returns the port once listening
    void stop();
    int port() const;
    bool https() const;
    std::string certificateFile() const; // PEM of the self-signed certificate (https)

    void addFault(const Fault &fault);
    void clearFaults();

    // A canned answer for one method and path (with query), for tests that need an odd answer
    void setAnswer(const std::string &method, const std::string &path, int status, const std::string &body,
                   const std::map<std::string, std::string> &headers = {});
    void clearAnswers();

    void addUserJson(const std::string &userObjectJson); // a row as the server stores it, verbatim
    std::vector<RecordedRequest> requests() const;
    void clearRequests();
    std::string userJson(const std::string &userId) const; // current stored record ("" when none)

private:
    class Impl;
    std::unique_ptr<Impl> FImpl;
};

} // namespace bs2sim
