/*
 * Drives a running simulator over real HTTP or HTTPS on loopback. A login keeps the session id
 * from the answer's header, and the get, post, put and del calls send it back with their requests.
 * LoggedInSite starts a simulator with generated users and logs a client in, so a fixture built on
 * it can send requests at once.
 */
#pragma once

#include "Bs2Simulator.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>

// A plain HTTP(S) client of the simulator for its own tests: logs in and sends the session.
class SimulatorClient
{
public:
    explicit SimulatorClient(const bs2sim::Simulator &simulator)
    {
        const std::string scheme = simulator.https() ? "https" : "http";
        FClient =
            std::make_unique<httplib::Client>(scheme + "://127.0.0.1:" + std::to_string(simulator.port()));
        // With HTTPS the simulator's own certificate file is the trust anchor, so verification
        // stays on although the server is a local one.
        if (simulator.https()) {
            FClient->set_ca_cert_path(simulator.certificateFile().c_str());
            FClient->enable_server_certificate_verification(true);
        }
        FClient->set_read_timeout(30, 0);
    }

    httplib::Result login(const std::string &loginId = "admin", const std::string &password = "admin")
    {
        const nlohmann::json body = {{"User", {{"login_id", loginId}, {"password", password}}}};
        httplib::Result result = FClient->Post("/api/login", body.dump(), "application/json");
        // A refused login or a failed connection leaves the earlier session id in place.
        if (result && result->has_header("bs-session-id"))
            FSessionId = result->get_header_value("bs-session-id");
        return result;
    }

    httplib::Result get(const std::string &path) { return FClient->Get(path.c_str(), headers()); }
    httplib::Result post(const std::string &path, const std::string &body)
    {
        return FClient->Post(path.c_str(), headers(), body, "application/json");
    }
    httplib::Result put(const std::string &path, const std::string &body)
    {
        return FClient->Put(path.c_str(), headers(), body, "application/json");
    }
    httplib::Result del(const std::string &path) { return FClient->Delete(path.c_str(), headers()); }

    // The answer's JSON (null when the body is not JSON).
    static nlohmann::ordered_json json(const httplib::Result &result)
    {
        // Parsing runs without exceptions: a malformed body gives a discarded value, which
        // is_discarded() reports, while a failed request gives null.
        return result ? nlohmann::ordered_json::parse(result->body, nullptr, false) : nullptr;
    }

    const std::string &sessionId() const { return FSessionId; }
    void setSessionId(const std::string &sessionId) { FSessionId = sessionId; }

private:
    // Before a login the header goes out with an empty id.
    httplib::Headers headers() const { return {{"bs-session-id", FSessionId}}; }

    std::unique_ptr<httplib::Client> FClient;
    std::string FSessionId;
};

// A simulator of a generated site on a loopback port, with a client logged in.
struct LoggedInSite
{
    explicit LoggedInSite(int users, unsigned seed = 1)
    {
        bs2sim::Options options;
        options.users = users;
        options.seed = seed;
        simulator = std::make_unique<bs2sim::Simulator>(options);
        // The client reads the port once, in its constructor, so the simulator is started before
        // the client is made.
        simulator->start();
        client = std::make_unique<SimulatorClient>(*simulator);
        const httplib::Result login = client->login();
        EXPECT_TRUE(login && login->status == 200) << "the generated site refuses its administrator";
    }

    std::string list() { return client->get("/api/users?limit=0&group_id=1")->body; }

    // Declared before the client and therefore destroyed after it.
    std::unique_ptr<bs2sim::Simulator> simulator;
    std::unique_ptr<SimulatorClient> client;
};
