/*
 * Shows a service's state and runs the one action that fits it on a worker thread.
 * Btn_ServiceClick is both the click handler and the refresh: it asks for the state, starts a
 * worker if clicked, and updates the texts. When the worker ends, WorkerEnded refreshes again.
 * FWorker is set while an action is under way and blocks a second one.
 */
#include "config/ServicePanel.h"

#include "base/Exception.h"
#include "base/Parameters.h"
#include "canvas/PlainText.h"
#include "config/ServiceWorker.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>

namespace {

// Shows "---" until the first refresh; the constructor does not ask for the state itself.
QLineEdit *AddStateEdit(QWidget *parent, const char *name, int x, int width)
{
    auto *edit = new QLineEdit("---", parent);
    edit->setObjectName(name);
    edit->setGeometry(x, 13, width, 22);
    edit->setReadOnly(true);
    edit->setEnabled(false);
    QFont font = edit->font();
    font.setPointSize(11);
    edit->setFont(font);
    return edit;
}

} // namespace

TServicePanel::TServicePanel(QWidget *parent, TServiceControlFactory control,
                             std::function<void(bool)> setSettingsEnabled)
    : QFrame(parent), FControl(std::move(control)), FSetSettingsEnabled(std::move(setSettingsEnabled))
{
    setObjectName("P_service");
    setFixedHeight(48);
    auto *icon = PlainLabel(QString(), this);
    icon->setGeometry(7, 0, 50, 48);
    icon->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(32, 32));
    icon->setAlignment(Qt::AlignCenter);
    E_Service = AddStateEdit(this, "E_Service", 64, 225);
    E_Service_Status = AddStateEdit(this, "E_Service_Status", 296, 97);
    E_Service_Status->setAlignment(Qt::AlignCenter);
    Btn_Service = new QPushButton("---", this);
    Btn_Service->setObjectName("Btn_Service");
    Btn_Service->setGeometry(400, 13, 64, 22);
    connect(Btn_Service, &QPushButton::clicked, this, [this] { Btn_ServiceClick(Btn_Service); });
    AIndicator_ActualitzarServei = new QProgressBar(this);
    AIndicator_ActualitzarServei->setObjectName("AIndicator_ActualitzarServei");
    // Centred across the button: 413 + 19 and 400 + 32 both give 432.
    AIndicator_ActualitzarServei->setGeometry(413, 2, 38, 38);
    AIndicator_ActualitzarServei->setTextVisible(false);
    AIndicator_ActualitzarServei->hide();
}

TServicePanel::~TServicePanel()
{
    if (FWorker) {
        FWorker->requestInterruption(); // ends a wait for sc.exe; a service wait ends by itself
        FWorker->wait();
    }
}

void TServicePanel::Btn_ServiceClick(QObject *Sender)
{
    if (FWorker)
        return; // its end refreshes the panel
    // A range of 0 to 1 ends the busy animation that 0 to 0 starts.
    AIndicator_ActualitzarServei->setRange(0, 1);
    AIndicator_ActualitzarServei->hide();
    Btn_Service->setEnabled(true);
    std::optional<TServiceState> state;
    try {
        state = FControl()->State(ServiceName);
    } catch (const std::exception &) {
        // Absent, or the manager cannot be asked: either way there is nothing to start or stop.
    }
    if (Sender) {
        if (const TServiceAction action = ActionOnClick(state); action != TServiceAction::None)
            StartWorker(action);
        // After a click without a known state the texts stay as they are; only a plain refresh
        // shows the absent state.
        if (!state)
            return;
    }
    // After a click this still shows the state from before the action; the button stays disabled
    // because Show changes only its text.
    Show(state);
}

void TServicePanel::Show(std::optional<TServiceState> state)
{
    const TServicePanelView view = TServicePanelView::Of(state);
    E_Service_Status->setText(view.StateWord);
    E_Service->setText(AppName + view.Sentence);
    Btn_Service->setText(view.ButtonText);
    FSetSettingsEnabled(view.SettingsEnabled);
}

void TServicePanel::StartWorker(TServiceAction action)
{
    AIndicator_ActualitzarServei->setRange(0, 0); // turning
    AIndicator_ActualitzarServei->show();
    Btn_Service->setEnabled(false);
    FWorker = std::make_unique<TThreadGestioServei>(ActionName(action), FControl, nullptr);
    // Queued: the refresh runs on this (the window's) thread once the worker has ended.
    connect(FWorker.get(), &QThread::finished, this, &TServicePanel::WorkerEnded, Qt::QueuedConnection);
    // Started only after the connection is made, so its end cannot be missed.
    FWorker->start();
}

void TServicePanel::WorkerEnded()
{
    // The finished signal comes shortly before the thread is really over, and a QThread must not
    // be destroyed while running.
    FWorker->wait();
    // Must come before the refresh, which returns at once while FWorker is set.
    FWorker.reset();
    Btn_ServiceClick(nullptr);
    emit ActionFinished();
}
