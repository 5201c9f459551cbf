#pragma once

#include <functional>

// Settings the program keeps as it is used (the last template, the window's place, the connection
// after a login that passed): one that cannot be saved must not stop the work, and the operator
// hears of it once a run, not at every change.
class TSettingsSave
{
public:
    // Runs write; a failure is told the first time in a run, then only answered as false.
    static bool Try(const std::function<void()> &write);
    // A new run, for tests.
    static void Reset();
};
