/*
 * Holds the program's identity texts as globals and fills them from four arguments, deriving the
 * folder and service names.
 */
#include "base/Parameters.h"

QString AppName;
QString AppDescription;
QString AppVersion;
QString AppButtonCaption;
QString SettingsFolder;
QString ServiceName;
QString ServiceDisplayName;
const bool ServicePanelVisible = false;
const char *const SettingsRootKey = "HKEY_CURRENT_USER";

void InitParameters(const QString &name, const QString &description, const QString &version,
                    const QString &buttonCaption)
{
    AppName = name;
    AppDescription = description;
    AppVersion = version;
    AppButtonCaption = buttonCaption;
    // Built from the AppName just set above, so the order matters: a name of Demo gives BS2_Demo
    // here and BS2_Demo_Service below.
    SettingsFolder = "BS2_" + AppName;
    ServiceName = "BS2_" + AppName + "_Service";
    ServiceDisplayName = "TAVREX-BS2 - " + AppDescription;
}

void InitPictoraParameters()
{
    InitParameters("Pictora", "Pictora - Biostar2", "V.1.2.2", ">> Application >>");
}
