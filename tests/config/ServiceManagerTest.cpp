// The service manager against wine's own Service Control Manager and sc.exe, with a small service
// of our own (TestService.cpp) whose name says how it behaves.
#include "config/ServiceManager.h"
#include "base/WinRegistry.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <shellapi.h>
// windows.h names CreateServiceW so; the manager's own CreateService keeps its name.
#undef CreateService

#include <string>
#include <vector>

namespace {

// Gives the folder of the running test program without a trailing separator: "C:\bin\tests.exe"
// becomes "C:\bin". The path comes from the module and not from the current directory, so the
// service program beside it is found wherever the tests are started.
std::wstring OwnFolder()
{
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L"\\/"));
}

// Turns an EServiceError into its text so that a refusal can be checked with one EXPECT_EQ. An
// action that succeeds gives "(no failure)", which equals none of the expected messages. Another
// exception type passes through and fails the test.
std::string MessageOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const EServiceError &e) {
        return e.what();
    }
    return "(no failure)";
}

// Splits a command line with Windows' own parser, which makes it the independent counterpart of
// CommandLineOf: whatever that quotes or escapes must come out here as it went in.
std::vector<std::wstring> ArgumentsOf(const std::wstring &commandLine)
{
    int count = 0;
    LPWSTR *arguments = CommandLineToArgvW(commandLine.c_str(), &count);
    std::vector<std::wstring> result(arguments, arguments + count);
    // The pointers and the strings lie in one block, so one LocalFree releases them all, and it
    // has to come after the copies in result are made.
    LocalFree(arguments);
    return result;
}

TEST(ServiceCommandLine, EveryArgumentArrivesUnchanged)
{
    // The hard cases are blanks, tabs, inner quotes, an empty argument and backslashes before a
    // quote. An argument that ends in a backslash and needs quotes must get that backslash
    // doubled, or the parser would read the closing quote as part of the text.
    const std::vector<std::vector<std::wstring>> cases = {
        {L"C:\\Windows\\system32\\sc.exe", L"CREATE", L"plain"},
        {L"prog", L"with blank", L"\"C:\\Program Files\\x.exe\"", L"", L"tab\there"},
        {L"prog", L"ends in a backslash\\", L"back\\\\slashes\\\"quote", L"a\"b", L"\\\\server\\share\\"},
        {L"prog", L"DisplayName=", L"TAVREX-BS2 - Pictora & \"Biostar2\" | more"},
    };
    for (const auto &arguments : cases)
        EXPECT_EQ(ArgumentsOf(CommandLineOf(arguments)), arguments);
    // The round trip would also accept needless quotes, so the exact form is fixed once: sc.exe
    // stays bare, "a b" is quoted for its blank, and the empty argument needs its quotes to exist
    // at all.
    EXPECT_EQ(CommandLineOf({L"sc.exe", L"a b", L""}), L"sc.exe \"a b\" \"\"");
}

// One service of our own per test, deleted again afterwards.
class ServiceManagerWine : public ::testing::Test
{
protected:
    std::wstring Create(const wchar_t *kind)
    {
        // The process id keeps test programs that run at the same time apart, and the kind at the
        // end is what the service program goes by: process 412 and "slow" give
        // PictoraTest412_slow.
        const std::wstring name = L"PictoraTest" + std::to_wstring(GetCurrentProcessId()) + L"_" + kind;
        TServiceManager manager;
        manager.CreateService(name, DisplayNameOf(name), ServiceProgram, nullptr);
        // Reached when CreateService has not thrown, so TearDown does not try to delete a service
        // that was refused.
        created.push_back(name);
        return name;
    }

    // GoogleTest calls this after a failed test too. The try sits inside the loop so that one
    // service that cannot be removed is reported and the next ones are still cleaned up.
    void TearDown() override
    {
        for (const std::wstring &name : created) {
            try {
                TServiceManager manager;
                manager.SetActive(true);
                TServiceInfo &service = manager.GetServiceByName(name);
                service.SetLive(true);
                // A service that does not accept a stop, such as the "nostop" kind, must not be
                // asked: ServiceStop would throw and the deletion below would be skipped.
                if (service.State() == ssRunning && service.Accepts().Contains(saStop))
                    service.ServiceStop(true);
                manager.DeleteService(name, nullptr);
            } catch (const EServiceError &e) {
                ADD_FAILURE() << "cleaning up: " << e.what();
            }
        }
    }

    const std::wstring ServiceProgram = OwnFolder() + L"\\pictora_test_service.exe";
    // Display names are unique too.
    static std::wstring DisplayNameOf(const std::wstring &name) { return L"TAVREX-BS2 - " + name; }
    std::vector<std::wstring> created;
};

TEST_F(ServiceManagerWine, CreatedServiceStartsPausesContinuesAndStops)
{
    const std::wstring name = Create(L"plain");
    TServiceManager manager;
    manager.SetActive(true);
    EXPECT_TRUE(manager.Active());
    EXPECT_GT(manager.ServiceCount(), 0);
    // The lookup ignores case, while ServiceName() still gives the spelling used at creation.
    std::wstring upper = name;
    for (wchar_t &c : upper)
        c = wchar_t(towupper(c));
    TServiceInfo &service = manager.GetServiceByName(upper);
    EXPECT_EQ(service.ServiceName(), name);
    EXPECT_EQ(service.DisplayName(), DisplayNameOf(name));
    // Comparing addresses shows that both lookups hand out the same object and that Index() is its
    // place in the list.
    EXPECT_EQ(&manager.GetService(service.Index()), &service);
    EXPECT_EQ(service.State(), ssStopped);

    EXPECT_TRUE(service.OwnProcess());
    EXPECT_FALSE(service.Interactive());
    EXPECT_EQ(service.StartType(), ssAutomatic);
    EXPECT_EQ(service.BinaryPath(), L"\"" + ServiceProgram + L"\"");
    EXPECT_EQ(service.UserName(), L"LocalSystem"); // sc.exe's account when none is given
    EXPECT_EQ(service.DependentCount(), 0);

    // Started elsewhere: the list's state stays until the service is asked again.
    TServiceManager other;
    other.SetActive(true);
    other.GetServiceByName(name).ServiceStart(true);
    EXPECT_EQ(service.State(), ssStopped);
    service.SetLive(true);
    EXPECT_EQ(service.State(), ssRunning);
    EXPECT_TRUE(service.Accepts().Contains(saStop));
    EXPECT_TRUE(service.Accepts().Contains(saPauseContinue));
    EXPECT_FALSE(service.Accepts().Contains(saShutdown));

    service.ServicePause(true);
    EXPECT_EQ(service.State(), ssPaused);
    // SetState names the goal and not the control to send: here it has to get from paused to
    // running.
    service.SetState(ssRunning);
    EXPECT_EQ(service.State(), ssRunning);
    service.ServiceStop(true);
    EXPECT_EQ(service.State(), ssStopped);

    // Straight to paused from stopped: started, then paused.
    service.SetState(ssPaused);
    EXPECT_EQ(service.State(), ssPaused);
    service.SetState(ssStopped);
    EXPECT_EQ(service.State(), ssStopped);
    // A pending state is one a service passes through by itself, so it is refused as a goal.
    EXPECT_EQ(MessageOf([&] { service.SetState(ssStopPending); }),
              "Cannot set a transitional state in TServiceInfo.");
}

TEST_F(ServiceManagerWine, StartTypeChangesOnlyUnderTheDatabaseLock)
{
    const std::wstring name = Create(L"plain");
    {
        TServiceManager manager;
        manager.SetActive(true);
        TServiceInfo &service = manager.GetServiceByName(name);
        EXPECT_EQ(MessageOf([&] { service.SetStartType(ssManual); }),
                  "Locking of the service manager not allowed!");
        service.SetStartType(ssAutomatic); // unchanged: no lock needed
    }
    TServiceManager manager;
    // Must come before SetActive(true), because an active manager refuses to change this setting.
    manager.SetAllowLocking(true);
    manager.SetActive(true);
    manager.GetServiceByName(name).SetStartType(ssManual);
    // Closing and opening again makes the manager read the service anew, so the check below sees
    // what the system stored and not the value just set.
    manager.SetActive(false);
    manager.SetActive(true);
    EXPECT_EQ(manager.GetServiceByName(name).StartType(), ssManual);
}

TEST_F(ServiceManagerWine, WaitFollowsMovingCheckPointsAndGivesUpOnAStillOne)
{
    // "slow" takes its time but keeps reporting progress and must end up running; "stuck" makes no
    // progress, so the waiting start has to end with the timeout message.
    const std::wstring slow = Create(L"slow");
    const std::wstring stuck = Create(L"stuck");
    TServiceManager manager;
    manager.SetActive(true);
    TServiceInfo &slowService = manager.GetServiceByName(slow);
    slowService.ServiceStart(true);
    slowService.SetLive(true);
    EXPECT_EQ(slowService.State(), ssRunning);

    TServiceInfo &stuckService = manager.GetServiceByName(stuck);
    EXPECT_EQ(MessageOf([&] { stuckService.ServiceStart(true); }),
              "Service did not react within timeframe given");
}

TEST_F(ServiceManagerWine, ServiceThatRefusesStopIsNotSentTheStop)
{
    const std::wstring name = Create(L"nostop");
    TServiceManager manager;
    manager.SetActive(true);
    TServiceInfo &service = manager.GetServiceByName(name);
    service.ServiceStart(true);
    service.SetLive(true);
    EXPECT_EQ(service.State(), ssRunning);
    EXPECT_EQ(MessageOf([&] { service.ServiceStop(true); }), "Service cannot be Stopped");
    // Refused even without waiting, and with its own message, so the refusal comes from the
    // controls the service accepts and not from a timeout.
    EXPECT_EQ(MessageOf([&] { service.ServicePause(false); }), "Service cannot be paused");
    EXPECT_EQ(MessageOf([&] { service.ServiceContinue(false); }), "Service cannot be continued");
}

TEST_F(ServiceManagerWine, FailuresSayWhatWentWrong)
{
    const std::wstring name = Create(L"plain");
    TServiceManager manager;
    EXPECT_EQ(MessageOf([&] { manager.RebuildServicesList(); }), "BuildServicesList only works when active");
    manager.SetActive(true);
    EXPECT_EQ(MessageOf([&] { manager.GetServiceByName(L"PictoraTestNoSuchService"); }), "Service not found");
    EXPECT_EQ(MessageOf([&] { manager.GetService(-1); }), "Index out of bounds");
    // ServiceCount() is the first index past the end, so this and the -1 above test both borders.
    EXPECT_EQ(MessageOf([&] { manager.GetService(manager.ServiceCount()); }), "Index out of bounds");
    EXPECT_EQ(MessageOf([&] { manager.SetMachineName(L"other"); }),
              "Cannot change machine name while active");
    EXPECT_EQ(MessageOf([&] { manager.SetAllowLocking(true); }), "Cannot change allow locking while active");
    EXPECT_EQ(MessageOf([&] { manager.GetServiceByName(name).GetDependent(0); }), "Index out of bounds");

    const std::string twice =
        MessageOf([&] { manager.CreateService(name, DisplayNameOf(name), ServiceProgram, nullptr); });
    // rfind with position 0 can match at the very start alone, which makes it a "starts with"
    // test. The text after the heading is left open.
    EXPECT_EQ(twice.rfind("ERROR Creating Service !\n", 0), 0u) << twice;
    const std::string missing =
        MessageOf([&] { manager.DeleteService(L"PictoraTestNoSuchService", nullptr); });
    EXPECT_EQ(missing.rfind("ERROR Deleting Service !\n", 0), 0u) << missing;

    // The system's own words for what the manager refused.
    TServiceInfo &service = manager.GetServiceByName(name);
    service.ServiceStart(true);
    // The expected text is fetched from the system as well, so the test holds in whatever language
    // Windows speaks.
    EXPECT_EQ(MessageOf([&] { service.ServiceStart(false); }),
              SystemErrorMessage(ERROR_SERVICE_ALREADY_RUNNING));
}

} // namespace
