#pragma once

#include "Bs2Simulator.h"
#include "base/Exception.h"
#include "server_api/BS2_API.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>

// A client logged in to a simulator on a loopback port.
class SimulatorTest : public ::testing::Test
{
protected:
    virtual bs2sim::Options SimulatorOptions() const { return {}; }

    void SetUp() override
    {
        sim = std::make_unique<bs2sim::Simulator>(SimulatorOptions());
        port = sim->start();
    }

    void LogIn()
    {
        TResponse response;
        api.Login(response, sim->https(), QStringLiteral("127.0.0.1"), QString::number(port),
                  QStringLiteral("admin"), QStringLiteral("admin"), QStringLiteral("1"));
        ASSERT_TRUE(response.ok);
    }

    QString ApiAddress() const
    {
        return QStringLiteral("%1://127.0.0.1:%2/api/").arg(sim->https() ? "https" : "http").arg(port);
    }

    bs2sim::RecordedRequest LastRequest() const
    {
        const std::vector<bs2sim::RecordedRequest> requests = sim->requests();
        return requests.empty() ? bs2sim::RecordedRequest{} : requests.back();
    }

    std::unique_ptr<bs2sim::Simulator> sim;
    int port = 0;
    TDM_BS2API api{nullptr};
};

// A client logged in to a site of 60 users, with no request recorded yet.
class LoggedInSimulatorTest : public SimulatorTest
{
protected:
    bs2sim::Options SimulatorOptions() const override
    {
        bs2sim::Options options;
        options.users = 60;
        return options;
    }

    void SetUp() override
    {
        SimulatorTest::SetUp();
        LogIn();
        sim->clearRequests();
    }
};

// The message of the Exception the call raises; a call that succeeds fails the test.
inline QString FailureOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const Exception &failure) {
        return failure.Message();
    }
    ADD_FAILURE() << "the call did not fail";
    return QString();
}

// The session a request carried; the simulator's HTTP library drops a header
// whose value is empty, so an empty session reads as a missing one.
inline std::string SessionHeader(const bs2sim::RecordedRequest &request)
{
    const auto found = request.headers.find("bs-session-id");
    return found == request.headers.end() ? std::string() : found->second;
}

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

inline std::string Text(const QString &text)
{
    return text.toStdString();
}
