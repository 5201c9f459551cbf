#pragma once

#include <QRect>

class TAPIRegistry;

// The main window's stored position, size and state (0 normal, 1 minimised, 2 maximised).
struct TWindowGeometry
{
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    int WindowState = 0;

    // Each value that is missing or not an integer falls back on its own default.
    static TWindowGeometry Read(TAPIRegistry &reg, int def_width, int def_height);
    void Write(TAPIRegistry &reg) const;

    // A coordinate that would put the window partly off the desktop goes back to 0; the size stays.
    void KeepOnDesktop(const QRect &desktop);
};
