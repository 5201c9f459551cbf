#include "canvas/Icons.h"

#include <QFile>

// Resources of a static library must be registered by hand, or the linker drops them.
static void InitIconResources()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(icones);
        return true;
    }();
    Q_UNUSED(registered);
}

QIcon PictoraIcon(const QString &name)
{
    InitIconResources();
    // The Windows build carries them rendered to PNG: it has no Qt Svg.
    const QString svg = ":/icones/" + name + ".svg";
    return QIcon(QFile::exists(svg) ? svg : ":/icones/" + name + ".png");
}

TImageList::TImageList(const QStringList &names) : FNames(names) {}

QIcon TImageList::Icon(int index) const
{
    if (index < 0 || index >= FNames.size())
        return QIcon();
    return PictoraIcon(FNames.at(index));
}
