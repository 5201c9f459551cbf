/*
 * Loads and stores the main window's geometry, one registry value per field, and corrects a
 * position that no longer fits. Read and Write use the same setting names, so what one stores the
 * other finds. KeepOnDesktop changes only the fields in memory; the registry keeps the old
 * position until Write is called.
 */
#include "config/WindowGeometry.h"

#include "base/APIRegistry.h"
#include "base/Exception.h"
#include "base/SettingNames.h"

namespace {

int ReadIntegerOr(TAPIRegistry &reg, const QString &name, int fallback)
{
    try {
        // Each value is caught on its own, so one unreadable number does not discard the others.
        return reg.ReadInteger(name);
    } catch (const Exception &) {
        return fallback;
    }
}

} // namespace

TWindowGeometry TWindowGeometry::Read(TAPIRegistry &reg, int def_width, int def_height)
{
    TWindowGeometry g;
    g.Left = ReadIntegerOr(reg, Setting::WindowLeft.Name, int(Setting::NumberDefault(Setting::WindowLeft)));
    g.Top = ReadIntegerOr(reg, Setting::WindowTop.Name, int(Setting::NumberDefault(Setting::WindowTop)));
    g.Width = ReadIntegerOr(reg, Setting::WindowWidth.Name, def_width);
    g.Height = ReadIntegerOr(reg, Setting::WindowHeight.Name, def_height);
    g.WindowState =
        ReadIntegerOr(reg, Setting::WindowState.Name, int(Setting::NumberDefault(Setting::WindowState)));
    return g;
}

void TWindowGeometry::Write(TAPIRegistry &reg) const
{
    reg.WriteInteger(Setting::WindowState.Name, WindowState);
    reg.WriteInteger(Setting::WindowLeft.Name, Left);
    reg.WriteInteger(Setting::WindowTop.Name, Top);
    reg.WriteInteger(Setting::WindowWidth.Name, Width);
    reg.WriteInteger(Setting::WindowHeight.Name, Height);
}

void TWindowGeometry::KeepOnDesktop(const QRect &desktop)
{
    // Compared with the desktop's right and bottom edges, so a desktop that does
    // not start at 0 (a monitor left of the primary one) is judged correctly.
    if (Left + Width > desktop.x() + desktop.width() || desktop.x() > Left)
        Left = 0;
    // Each axis is judged alone: on a 1920 by 1080 desktop at 0, an 800 by 600 window at (1500,
    // 200) reaches 2300, so Left becomes 0 while Top stays 200.
    if (Top + Height > desktop.y() + desktop.height() || desktop.y() > Top)
        Top = 0;
}
