// The companion-service panel against a service manager of our own making.
#include "config/ServicePanel.h"
#include "base/Exception.h"
#include "base/Parameters.h"
#include "canvas/Msg.h"
#include "config/AppConfig.h"
#include "config/ServicePanelState.h"
#include "server_api/BS2_API.h"

#include "FreshProfile.h"
#include "QtPrinters.h"

#include <QDir>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <optional>

namespace {

// One row of the expected table: the service state, what the panel shows for it, and what a click
// on the button does. An empty state stands for a service that does not exist.
struct StateRow
{
    std::optional<TServiceState> state;
    const char *word, *sentence, *button;
    bool settingsEnabled;
    TServiceAction onClick;
};

// Runs through the absent service and seven states. The pending states and paused show "Start" but
// have no action, so the button text alone does not tell what a click does. Running is the one
// state that locks the settings.
TEST(ServicePanelState, EveryStateHasItsWordsButtonAndAction)
{
    const StateRow rows[] = {
        {std::nullopt, "Not Exist", " service not created.", "Create", true, TServiceAction::Create},
        {ssStopped, "Stopped", " service has been stopped.", "Start", true, TServiceAction::Start},
        {ssStartPending, "Start Pending", " service is pending to start.", "Start", true,
         TServiceAction::None},
        {ssStopPending, "Stop Pending", " service is pending to stop.", "Start", true, TServiceAction::None},
        {ssRunning, "Running", " service has been started.", "Stop", false, TServiceAction::Stop},
        {ssContinuePending, "Continue Pending", " service is still pending.", "Start", true,
         TServiceAction::None},
        {ssPausePending, "Pause Pending", " service is pending to pause.", "Start", true,
         TServiceAction::None},
        {ssPaused, "Paused", " service is paused.", "Start", true, TServiceAction::None},
    };
    for (const StateRow &row : rows) {
        const TServicePanelView view = TServicePanelView::Of(row.state);
        // Adds the row's word to a failure in this pass of the loop, as the line number is the
        // same for all rows.
        SCOPED_TRACE(row.word);
        EXPECT_EQ(view.StateWord, row.word);
        // The sentence starts with a blank because the panel puts the name in front: "Pictora" and
        // " service not created." join to one text.
        EXPECT_EQ(view.Sentence, row.sentence);
        EXPECT_EQ(view.ButtonText, row.button);
        EXPECT_EQ(view.SettingsEnabled, row.settingsEnabled);
        EXPECT_EQ(ActionOnClick(row.state), row.onClick);
    }
    EXPECT_EQ(ActionName(TServiceAction::Start), "start");
    EXPECT_EQ(ActionName(TServiceAction::Stop), "stop");
    EXPECT_EQ(ActionName(TServiceAction::Create), "create");
}

// One service, shared by every manager the panel and its workers make, on any thread.
struct FakeServices
{
    // Guards the members below against the worker thread. Tests that touch them without it do so
    // before a click or after the worker has ended.
    std::mutex lock;
    std::optional<TServiceState> state; // none: not created
    bool refusesStop = false;
    // When false, State() throws whatever the service's state is; Start, Stop and Create do not
    // look at it.
    bool managerOpens = true;
    // Commands in the order they arrive. State queries are not recorded, so the panel may ask as
    // often as it likes without changing what the tests compare.
    QStringList calls;
    QString createdDisplayName, createdProgram;
};

// Keeps nothing but a reference, so the panel can make and drop controls freely while the service
// lives on in FakeServices, which must outlive them.
class FakeControl : public TServiceControl
{
public:
    explicit FakeControl(FakeServices &services) : FServices(services) {}

    TServiceState State(const QString &serviceName) override
    {
        std::lock_guard<std::mutex> guard(FServices.lock);
        if (!FServices.managerOpens)
            throw Exception("Access is denied");
        // Another name counts as an absent service, which shows up if the panel asks for the wrong
        // one.
        if (serviceName != ServiceName || !FServices.state)
            throw Exception("Service not found");
        return *FServices.state;
    }
    void Start(const QString &serviceName) override
    {
        std::lock_guard<std::mutex> guard(FServices.lock);
        FServices.calls << "start " + serviceName;
        FServices.state = ssRunning;
    }
    void Stop(const QString &serviceName) override
    {
        std::lock_guard<std::mutex> guard(FServices.lock);
        // Recorded before the refusal below, so a test can see that the stop was attempted.
        FServices.calls << "stop " + serviceName;
        if (FServices.refusesStop)
            throw Exception("Service cannot be Stopped");
        FServices.state = ssStopped;
    }
    void Create(const QString &serviceName, const QString &displayName, const QString &programPath,
                const std::function<bool()> &) override
    {
        std::lock_guard<std::mutex> guard(FServices.lock);
        FServices.calls << "create " + serviceName;
        FServices.createdDisplayName = displayName;
        FServices.createdProgram = programPath;
        // A new service is stopped, so it takes another click to start it.
        FServices.state = ssStopped;
    }

private:
    FakeServices &FServices;
};

class ServicePanel : public FreshProfileTest
{
protected:
    void SetUp() override
    {
        // A fatal failure in the base SetUp ends that function alone. The macro passes it on, so
        // no frame is built without its profile.
        ASSERT_NO_FATAL_FAILURE(FreshProfileTest::SetUp());
        // The frame gets a factory instead of a control: each call makes a new FakeControl on the
        // same shared services.
        frame = std::make_unique<TFAppConfig>(server, nullptr,
                                              [this] { return std::make_unique<FakeControl>(services); });
        // A sample setting: whether its item LBI_send-mail is enabled shows if the panel has
        // locked the settings.
        frame->API_FieldBool("send-mail", "Mail", "Send a mail", false);
        panel = frame->findChild<TServicePanel *>("P_service");
        ASSERT_NE(panel, nullptr);
    }

    template <typename T> T *control(const char *name) const { return frame->findChild<T *>(name); }
    QString stateWord() const { return control<QLineEdit>("E_Service_Status")->text(); }
    QString sentence() const { return control<QLineEdit>("E_Service")->text(); }
    QPushButton *button() const { return control<QPushButton>("Btn_Service"); }
    // isHidden() looks at the widget's own flag and so works without the frame on screen, whereas
    // isVisible() would also need visible parents.
    bool indicatorOn() const { return !control<QProgressBar>("AIndicator_ActualitzarServei")->isHidden(); }
    bool settingsEnabled() const { return control<QWidget>("LBI_send-mail")->isEnabled(); }
    void setState(std::optional<TServiceState> state)
    {
        std::lock_guard<std::mutex> guard(services.lock);
        services.state = state;
    }
    // Returns a copy made under the lock, which the test can then compare without holding it.
    QStringList calls()
    {
        std::lock_guard<std::mutex> guard(services.lock);
        return services.calls;
    }

    // Clicks the button and waits for the worker it starts to end and the panel to show the outcome.
    void clickAndWait()
    {
        // The spy has to exist before the click, or a quick worker's signal could be missed.
        QSignalSpy ended(panel, &TServicePanel::ActionFinished);
        button()->click();
        // Checked before wait() runs the event loop, while the panel still shows the action as
        // under way.
        EXPECT_TRUE(indicatorOn());
        EXPECT_FALSE(button()->isEnabled());
        // Waits ten seconds at most. A failure here leaves this helper, not the test that called
        // it.
        ASSERT_TRUE(ended.wait(10000));
        EXPECT_FALSE(indicatorOn());
        EXPECT_TRUE(button()->isEnabled());
    }

    // Declared before the frame, and so destroyed after it, because the frame's controls refer to
    // it.
    FakeServices services;
    TDM_BS2API server{nullptr};
    std::unique_ptr<TFAppConfig> frame;
    TServicePanel *panel = nullptr;
};

TEST_F(ServicePanel, AbsentServiceIsCreatedWithTheProgramOfTheCurrentFolder)
{
    // Called without a sender this just shows the current state: the list of calls checked below
    // holds the create of the click and nothing from here.
    frame->Btn_ServiceClick(nullptr);
    EXPECT_EQ(stateWord(), "Not Exist");
    EXPECT_EQ(sentence(), "Pictora service not created.");
    EXPECT_EQ(button()->text(), "Create");
    EXPECT_TRUE(settingsEnabled());

    clickAndWait();
    EXPECT_EQ(calls(), QStringList({"create BS2_Pictora_Service"}));
    EXPECT_EQ(services.createdDisplayName, "TAVREX-BS2 - Pictora - Biostar2");
    EXPECT_EQ(services.createdProgram, QDir::currentPath() + "/BS2_Pictora.exe");
    EXPECT_EQ(stateWord(), "Stopped");
    EXPECT_EQ(sentence(), "Pictora service has been stopped.");
    EXPECT_EQ(button()->text(), "Start");
}

TEST_F(ServicePanel, StartedServiceLocksTheSettingsUntilItIsStopped)
{
    setState(ssStopped);
    frame->Btn_ServiceClick(nullptr);
    clickAndWait();
    EXPECT_EQ(calls(), QStringList({"start BS2_Pictora_Service"}));
    EXPECT_EQ(stateWord(), "Running");
    EXPECT_EQ(sentence(), "Pictora service has been started.");
    EXPECT_EQ(button()->text(), "Stop");
    EXPECT_FALSE(settingsEnabled());

    clickAndWait();
    // The list still holds the start from the first click, so the last entry is compared.
    EXPECT_EQ(calls().last(), "stop BS2_Pictora_Service");
    EXPECT_EQ(stateWord(), "Stopped");
    EXPECT_TRUE(settingsEnabled());
}

TEST_F(ServicePanel, PendingServiceIsLeftAlone)
{
    // The panel is not told of the new state. The click itself has to ask for it, find it pending
    // and show it without sending a command.
    setState(ssStartPending);
    button()->click();
    // No worker is started, so clickAndWait would wait in vain for ActionFinished.
    EXPECT_FALSE(indicatorOn());
    EXPECT_TRUE(button()->isEnabled());
    EXPECT_EQ(button()->text(), "Start");
    EXPECT_EQ(stateWord(), "Start Pending");
    EXPECT_TRUE(calls().isEmpty());
}

TEST_F(ServicePanel, RefusedStopIsSilentAndTheServiceStaysRunning)
{
    setState(ssRunning);
    services.refusesStop = true;
    frame->Btn_ServiceClick(nullptr);
    EXPECT_FALSE(settingsEnabled());
    clickAndWait();
    EXPECT_EQ(calls(), QStringList({"stop BS2_Pictora_Service"}));
    // After the refusal the panel shows the state the service really has, not the one the click
    // was meant to reach.
    EXPECT_EQ(stateWord(), "Running");
    EXPECT_EQ(button()->text(), "Stop");
    EXPECT_TRUE(TMsg::lastMessage().isEmpty());
}

TEST_F(ServicePanel, ManagerThatCannotBeOpenedShowsTheServiceAbsent)
{
    // State() now throws "Access is denied", which the panel shows in the same way as "Service not
    // found".
    services.managerOpens = false;
    frame->Btn_ServiceClick(nullptr);
    EXPECT_EQ(stateWord(), "Not Exist");
    EXPECT_EQ(button()->text(), "Create");
    clickAndWait(); // a click always tries to create it, whatever the cause
    EXPECT_EQ(calls(), QStringList({"create BS2_Pictora_Service"}));
    // The fake did create the service, but its state still cannot be read, so the panel keeps
    // showing it as absent.
    EXPECT_EQ(stateWord(), "Not Exist");
}

TEST(ServicePanelSwitch, PanelIsHiddenInThisProgramAndAbsentWithoutAServiceManager)
{
    TScopedConfigHome home;
    InitPictoraParameters();
    EXPECT_FALSE(ServicePanelVisible);
    TDM_BS2API server(nullptr);
    // A factory is enough for the panel to be made, even one that yields no control; the panel
    // then exists but stays hidden.
    TFAppConfig withManager(server, nullptr, [] { return std::unique_ptr<TServiceControl>(); });
    ASSERT_NE(withManager.findChild<TServicePanel *>("P_service"), nullptr);
    EXPECT_TRUE(withManager.findChild<TServicePanel *>("P_service")->isHidden());
#ifndef _WIN32
    // Without a factory the frame has to rely on the system's service manager. Outside Windows
    // there is none, so no panel is made at all.
    TFAppConfig system(server);
    EXPECT_EQ(system.findChild<QWidget *>("P_service"), nullptr);
#endif
}

} // namespace
