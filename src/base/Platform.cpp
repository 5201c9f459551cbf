#include "base/Platform.h"

#include <QDir>
#include <QStandardPaths>

#ifdef Q_OS_WIN
#include <shlobj.h>
#include <windows.h>
#endif
#ifdef __GLIBC__
#include <malloc.h>
#endif

QString PublicDocumentsFolder()
{
#ifdef Q_OS_WIN
    PWSTR path = nullptr;
    QString known;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_PublicDocuments, 0, nullptr, &path)))
        known = QString::fromWCharArray(path);
    CoTaskMemFree(path);
    if (!known.isEmpty())
        return QDir::toNativeSeparators(known);
#endif
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    return QDir::toNativeSeparators(QDir::cleanPath(folder));
}

QString DefaultDatabasePath()
{
    return PublicDocumentsFolder() + QDir::separator() + "Pictora_BBDD.db";
}

void ReturnFreeMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

void ReturnFreeMemorySoon()
{
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, 16 << 20);
    mallopt(M_TRIM_THRESHOLD, 4 << 20);
    // Small blocks go to fast bins when freed, which only malloc_trim merges into a thread heap's
    // top, and it gives back the top of the main heap alone: a freed list of short texts stayed.
    mallopt(M_MXFAST, 0);
#endif
}
