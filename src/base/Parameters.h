#pragma once

#include <QString>

// Identity values of the program, set once by InitParameters before anything
// else runs and read-only afterwards.
extern QString AppName;
extern QString AppDescription;
extern QString AppVersion;
extern QString AppButtonCaption;
extern QString SettingsFolder;
extern QString ServiceName;
extern QString ServiceDisplayName;
extern const bool ServicePanelVisible;

// The registry root of the settings folder on Windows.
extern const char *const SettingsRootKey;

void InitParameters(const QString &name, const QString &description, const QString &version,
                    const QString &buttonCaption);
// The identity values of this program.
void InitPictoraParameters();
