#pragma once

#include "config/ServiceControl.h"
#include "config/ServicePanelState.h"

#include <QFrame>
#include <functional>
#include <memory>

class QLineEdit;
class QProgressBar;
class QPushButton;
class TThreadGestioServei;

// P_service: the companion service's state in words and the one action that fits it, run on a
// worker with an activity indicator.
class TServicePanel : public QFrame
{
    Q_OBJECT
public:
    // setSettingsEnabled: the settings items are locked while the service runs.
    TServicePanel(QWidget *parent, TServiceControlFactory control,
                  std::function<void(bool)> setSettingsEnabled);
    ~TServicePanel() override;

    // With a sender (a click) it also starts the action that fits the state; without, it only refreshes.
    void Btn_ServiceClick(QObject *Sender);

signals:
    // After the refresh that follows a worker's end.
    void ActionFinished();

private:
    void StartWorker(TServiceAction action);
    void WorkerEnded();
    void Show(std::optional<TServiceState> state);

    TServiceControlFactory FControl;
    std::function<void(bool)> FSetSettingsEnabled;
    std::unique_ptr<TThreadGestioServei> FWorker;
    QLineEdit *E_Service;
    QLineEdit *E_Service_Status;
    QPushButton *Btn_Service;
    QProgressBar *AIndicator_ActualitzarServei;
};
