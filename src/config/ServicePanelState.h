#pragma once

#include "config/ServiceManager.h"

#include <QString>
#include <optional>

// What the companion-service panel shows for a service state, and what a click on its button does.
// No state: the service does not exist (or could not be read).
enum class TServiceAction
{
    None,
    Start,
    Stop,
    Create
};

struct TServicePanelView
{
    QString StateWord;  // E_Service_Status
    QString Sentence;   // E_Service, after the program name
    QString ButtonText; // Btn_Service
    bool SettingsEnabled;

    static TServicePanelView Of(std::optional<TServiceState> state);
};

TServiceAction ActionOnClick(std::optional<TServiceState> state);
// "start", "stop" or "create"; empty for None.
QString ActionName(TServiceAction action);
