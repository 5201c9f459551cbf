/*
 * Cuts a path into folder and file name and creates a missing folder on request.
 */
#include "config/PathParts.h"

#include "base/Exception.h"

#include <QDir>
#include <algorithm>

TPathParts TPathParts::Split(const QString &path)
{
    // In "C:\a/b.txt" the last separator is at 4: Folder "C:\a", FileName "b.txt".
    const int last = std::max(path.lastIndexOf('\\'), path.lastIndexOf('/'));
    if (last < 0)
        return TPathParts{QString(), path};
    return TPathParts{path.left(last), path.mid(last + 1)};
}

void EnsureFolderExists(const QString &folder)
{
    const QString local = QDir::fromNativeSeparators(folder);
    // Empty is what Split returns for a bare file name.
    if (folder.isEmpty() || QDir(local).exists())
        return;
    if (!QDir().mkdir(local))
        throw Exception("The folder \"" + folder +
                        "\" could not be created. Check that its parent folder exists and that you may "
                        "write there, or choose another path.");
}
