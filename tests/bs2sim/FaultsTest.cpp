// Injected faults and HTTPS of the simulator.
#include "SimulatorClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <thread>

using Json = nlohmann::ordered_json;
using bs2sim::FaultKind;

namespace {

// Makes the simulated server misbehave and checks what an HTTP client gets: spoiled, late, dripped
// or missing answers, stops at awkward moments, and certificates that do or do not fit the host.
// The fixture fetches one healthy user list before a test adds a fault, and later answers are
// compared with it byte for byte. A fault names its kind, a number, the start of the paths it hits
// and how many requests it lasts; matching requests use it up. The tests for stopping and for
// HTTPS build simulators of their own, because they need other options or lifetimes.
class FaultsTest : public ::testing::Test, protected LoggedInSite
{
protected:
    // Base classes are constructed before members, so the site is already running when list() asks
    // it. This request counts too: DelayHoldsTheAnswerBackAndStopEndsIt includes it in its total.
    FaultsTest() : LoggedInSite(40), healthyList(list()) {}

    static constexpr const char *ListPath = "/api/users?limit=0&group_id=1";
    const std::string healthyList;
};

TEST_F(FaultsTest, EachFaultSpoilsTheAnswerItsWay)
{
    struct Case
    {
        const char *name;
        FaultKind kind;
        int value;
        // Each check returns void, as ASSERT_TRUE requires. A failed assertion leaves that check
        // alone, and the loop goes on to the healthy request after it.
        std::function<void(const httplib::Result &, const std::string &healthy)> check;
    };
    const Case cases[] = {
        {"status", FaultKind::Status, 503,
         [](const httplib::Result &answer, const std::string &) {
             ASSERT_TRUE(answer);
             EXPECT_EQ(answer->status, 503);
             EXPECT_EQ(SimulatorClient::json(answer)["Response"]["code"], "503");
         }},
        {"malformed", FaultKind::Malformed, 0,
         [](const httplib::Result &answer, const std::string &) {
             ASSERT_TRUE(answer);
             EXPECT_EQ(answer->status, 200);
             // A body that does not parse comes back as a discarded value instead of an exception.
             EXPECT_TRUE(SimulatorClient::json(answer).is_discarded());
         }},
        {"truncated", FaultKind::Truncated, 0,
         [](const httplib::Result &answer, const std::string &healthy) {
             ASSERT_TRUE(answer);
             // The length header matches the cut body, so the answer is complete as far as HTTP
             // goes and the damage shows up when the JSON is parsed. A healthy body of 1001 bytes
             // would be cut to 500.
             EXPECT_EQ(answer->body, healthy.substr(0, healthy.size() / 2));
             EXPECT_EQ(answer->get_header_value("Content-Length"), std::to_string(healthy.size() / 2));
             EXPECT_TRUE(SimulatorClient::json(answer).is_discarded());
         }},
        {"array", FaultKind::JsonArray, 0,
         [](const httplib::Result &answer, const std::string &) {
             ASSERT_TRUE(answer);
             EXPECT_TRUE(SimulatorClient::json(answer).is_array());
         }},
        {"drop", FaultKind::Drop, 0,
         [](const httplib::Result &answer, const std::string &) {
             // The result converts to false when no HTTP response arrived at all; an error status
             // would still be an answer.
             EXPECT_FALSE(answer) << "closed without an answer";
         }},
    };
    for (const Case &fault : cases) {
        SCOPED_TRACE(fault.name);
        simulator->addFault({fault.kind, fault.value, "users", 1});
        fault.check(client->get(ListPath), healthyList);
        // After the dropped answer, this request also shows that the same client can connect
        // again.
        const httplib::Result next = client->get(ListPath);
        ASSERT_TRUE(next);
        EXPECT_EQ(next->body, healthyList) << "a fault given once is used up";
    }
}

TEST_F(FaultsTest, FaultsHitOnlyTheirPathsAndLastUntilCleared)
{
    // A count of -1 never runs out, so the three attempts below all fail until clearFaults().
    simulator->addFault({FaultKind::Status, 500, "setting/", -1});
    for (int attempt = 0; attempt < 3; ++attempt)
        EXPECT_EQ(client->get("/api/setting/custom_fields")->status, 500);
    EXPECT_EQ(client->get(ListPath)->status, 200);
    simulator->clearFaults();
    EXPECT_EQ(client->get("/api/setting/custom_fields")->status, 200);

    // Two uses with an empty prefix: the list takes the first, the login takes the second though
    // its path is a different one, and the list after that is healthy again.
    simulator->addFault({FaultKind::Status, 502, "", 2});
    EXPECT_EQ(client->get(ListPath)->status, 502);
    EXPECT_EQ(client->login()->status, 502) << "an empty prefix hits every request";
    EXPECT_EQ(client->get(ListPath)->status, 200);
}

TEST_F(FaultsTest, DelayHoldsTheAnswerBackAndStopEndsIt)
{
    simulator->addFault({FaultKind::Delay, 300, "users", 1});
    const auto started = std::chrono::steady_clock::now();
    const httplib::Result delayed = client->get(ListPath);
    const auto waited = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(delayed);
    EXPECT_EQ(delayed->body, healthyList);
    // Just the lower bound is checked here, as a busy machine may take longer.
    EXPECT_GE(waited, std::chrono::milliseconds(300));

    // A server stopped during a long delay neither answers nor keeps its caller waiting.
    simulator->addFault({FaultKind::Delay, 60000, "users", 1});
    // Starts as true, so the check below passes only if the call really came back without an
    // answer.
    bool answered = true;
    const auto before = std::chrono::steady_clock::now();
    std::thread caller([&] { answered = bool(client->get(ListPath)); });
    // login, the list, the delayed list, then the delayed one
    while (simulator->requests().size() < 4 &&
           std::chrono::steady_clock::now() - before < std::chrono::seconds(10))
        std::this_thread::yield();
    // The loop above waits until the fourth request is recorded. A stop before that could end the
    // server before the request reached it, and the delay would not be tested.
    simulator->stop();
    // Joining comes before answered is read: the flag is a plain bool, and the join is what orders
    // the thread's write before the check.
    caller.join();
    EXPECT_FALSE(answered);
    // The delay is 60 s, so ending within 10 s shows that the stop cut it short.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(10));
}

TEST_F(FaultsTest, DripSendsTheRealAnswerAByteAtATimeAndStopEndsIt)
{
    const std::string path = "/api/setting/custom_fields";
    const std::string healthy = client->get(path)->body;
    // Small enough to let the whole answer through in reasonable time, yet measurable: a body of
    // 101 bytes has 100 gaps and takes at least 500 ms.
    const int gapMs = 5;
    simulator->addFault({FaultKind::Drip, gapMs, "setting/", 1});
    const auto started = std::chrono::steady_clock::now();
    const httplib::Result answer = client->get(path);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->body, healthy);
    // The server waits the gap before every byte after the first.
    EXPECT_GE(std::chrono::steady_clock::now() - started,
              std::chrono::milliseconds(gapMs) * (healthy.size() - 1));

    // A server stopped during a slow drip neither finishes the answer nor keeps its caller waiting.
    simulator->addFault({FaultKind::Drip, 60000, "setting/", 1});
    // Taken before the thread starts, so that one more recorded request means the drip has been
    // asked for, however many came earlier.
    const std::size_t before = simulator->requests().size();
    bool answered = true;
    const auto stopStarted = std::chrono::steady_clock::now();
    std::thread caller([&] { answered = bool(client->get(path)); });
    while (simulator->requests().size() <= before &&
           std::chrono::steady_clock::now() - stopStarted < std::chrono::seconds(10))
        std::this_thread::yield();
    simulator->stop();
    caller.join();
    EXPECT_FALSE(answered);
    EXPECT_LT(std::chrono::steady_clock::now() - stopStarted, std::chrono::seconds(10));
}

// A stop does not wait for idle kept-alive connections to time out (5 s), whether their client
// still holds them or has just closed them.
TEST(Stop, EndsIdleKeptAliveConnectionsAtOnce)
{
    for (const bool clientCloses : {false, true}) {
        SCOPED_TRACE(clientCloses ? "closed by the client" : "held by the client");
        bs2sim::Simulator simulator;
        simulator.start();
        httplib::Client client("127.0.0.1", simulator.port());
        client.set_keep_alive(true);
        // No login is needed, because any answer will do: the request serves to leave a kept-alive
        // connection open and idle.
        ASSERT_TRUE(client.Get("/api/users"));
        if (clientCloses)
            client.stop();
        const auto before = std::chrono::steady_clock::now();
        simulator.stop();
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - before);
        // The limit lies well below the 5 s of the idle timeout, so a stop that waited it out
        // would fail, while a slow machine still has room.
        EXPECT_LT(took.count(), 2000) << "the stop took " << took.count() << " ms";
    }
}

// A stop straight after the start ends, though the listener may not be waiting for connections yet.
TEST(Stop, EndsStraightAfterTheStart)
{
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    // A stop that never returns would hang the test: fail it with a reason instead.
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(mutex);
        // The condition is checked under the lock before waiting, so a finish signalled before
        // this thread got here is not missed, and a spurious wake-up does not count as one.
        if (!finished.wait_for(lock, std::chrono::seconds(30), [&] { return done; })) {
            std::fprintf(stderr, "A simulator stopped straight after its start never ended.\n");
            // This thread cannot break off a stop that hangs in the main thread, so ending the
            // process is what keeps the run from blocking.
            std::abort();
        }
    });
    bs2sim::Options options;
    options.users = 1;
    bs2sim::Simulator simulator(options);
    // Whether the stop gets ahead of the listener is a matter of timing, hence many rounds. They
    // also show that one simulator can be started again after a stop.
    for (int round = 0; round < 200; ++round) {
        simulator.start();
        simulator.stop();
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    finished.notify_all();
    watchdog.join();
}

TEST(Https, CertificateForAnotherHostNamesOnlyThatHost)
{
    bs2sim::Options options;
    options.users = 1;
    options.https = true;
    options.certificateHost = "bs2.example.com";
    bs2sim::Simulator simulator(options);
    simulator.start();

    FILE *file = std::fopen(simulator.certificateFile().c_str(), "r");
    ASSERT_NE(file, nullptr);
    X509 *certificate = PEM_read_X509(file, nullptr, nullptr, nullptr);
    std::fclose(file);
    ASSERT_NE(certificate, nullptr);
    EXPECT_EQ(X509_check_host(certificate, "bs2.example.com", 0, 0, nullptr), 1);
    // These OpenSSL checks return 1 for a match, and 0 or a negative number otherwise, so anything
    // but 1 counts as a refusal.
    EXPECT_NE(X509_check_ip_asc(certificate, "127.0.0.1", 0), 1);
    EXPECT_NE(X509_check_host(certificate, "localhost", 0, 0, nullptr), 1);
    X509_free(certificate);

    // Even a client that trusts this very certificate refuses it at the loopback address.
    SimulatorClient trusting(simulator);
    const httplib::Result refused = trusting.login();
    EXPECT_FALSE(refused);
    // The error code tells a rejected certificate from a connection that failed for some other
    // reason.
    EXPECT_EQ(refused.error(), httplib::Error::SSLServerVerification);
}

TEST(Https, ServesWithACertificateForLoopbackThatAClientCanTrust)
{
    bs2sim::Options options;
    options.users = 3;
    options.https = true;
    // Held by pointer so that the test can destroy the simulator before its end and then look for
    // the certificate file.
    auto owned = std::make_unique<bs2sim::Simulator>(options);
    bs2sim::Simulator &simulator = *owned;
    simulator.start();
    ASSERT_TRUE(simulator.https());
    ASSERT_FALSE(simulator.certificateFile().empty());

    SimulatorClient trusting(simulator);
    ASSERT_EQ(trusting.login()->status, 200);
    EXPECT_EQ(SimulatorClient::json(trusting.get("/api/users?limit=0&group_id=1"))["UserCollection"]["total"],
              "3");
    simulator.addFault({FaultKind::Drop, 0, "users", 1});
    EXPECT_FALSE(trusting.get("/api/users?limit=0&group_id=1")) << "an encrypted connection is dropped too";

    // Connects to the same server without being given its certificate, so verification has nothing
    // to trace it to and must fail.
    httplib::Client untrusting("https://127.0.0.1:" + std::to_string(simulator.port()));
    untrusting.enable_server_certificate_verification(true);
    const httplib::Result refused = untrusting.Post("/api/login", "{}", "application/json");
    EXPECT_FALSE(refused);
    EXPECT_EQ(refused.error(), httplib::Error::SSLServerVerification);

    FILE *file = std::fopen(simulator.certificateFile().c_str(), "r");
    ASSERT_NE(file, nullptr);
    X509 *certificate = PEM_read_X509(file, nullptr, nullptr, nullptr);
    std::fclose(file);
    ASSERT_NE(certificate, nullptr);
    EXPECT_EQ(X509_check_ip_asc(certificate, "127.0.0.1", 0), 1);
    EXPECT_EQ(X509_check_host(certificate, "localhost", 0, 0, nullptr), 1);
    X509_free(certificate);

    // Copied while the simulator exists, since the path is needed again after owned.reset().
    const std::string certificateFile = simulator.certificateFile();
    simulator.stop();
    EXPECT_TRUE(std::ifstream(certificateFile).good()) << "kept while the simulator exists";
    owned.reset();
    EXPECT_FALSE(std::ifstream(certificateFile).good()) << "removed with the simulator";
}

} // namespace
