#pragma once

#include "template_store/ServerSettings.h"

class TAPIRegistry;

// The database server setting as the configuration page edits it: read from and written to the
// settings store, the password scrambled there.
namespace ServerConnection {

// Missing values take their defaults; the desk's name defaults to the computer's name.
TServerSettings Load(TAPIRegistry &reg);
// All values at once, or none when anything fails.
void Save(TAPIRegistry &reg, const TServerSettings &settings);

} // namespace ServerConnection
