#include "config/WindowGeometry.h"

#include "base/APIRegistry.h"
#include "base/Exception.h"

namespace {

int ReadIntegerOr(TAPIRegistry &reg, const QString &name, int fallback)
{
    try {
        return reg.ReadInteger(name);
    } catch (const Exception &) {
        return fallback;
    }
}

} // namespace

TWindowGeometry TWindowGeometry::Read(TAPIRegistry &reg, int def_width, int def_height)
{
    TWindowGeometry g;
    g.Left = ReadIntegerOr(reg, "Left", 0);
    g.Top = ReadIntegerOr(reg, "Top", 0);
    g.Width = ReadIntegerOr(reg, "Width", def_width);
    g.Height = ReadIntegerOr(reg, "Height", def_height);
    g.WindowState = ReadIntegerOr(reg, "WindowState", 0);
    return g;
}

void TWindowGeometry::Write(TAPIRegistry &reg) const
{
    reg.WriteInteger("WindowState", WindowState);
    reg.WriteInteger("Left", Left);
    reg.WriteInteger("Top", Top);
    reg.WriteInteger("Width", Width);
    reg.WriteInteger("Height", Height);
}

void TWindowGeometry::KeepOnDesktop(const QRect &desktop)
{
    // Compared with the desktop's right and bottom edges, so a desktop that does
    // not start at 0 (a monitor left of the primary one) is judged correctly.
    if (Left + Width > desktop.x() + desktop.width() || desktop.x() > Left)
        Left = 0;
    if (Top + Height > desktop.y() + desktop.height() || desktop.y() > Top)
        Top = 0;
}
