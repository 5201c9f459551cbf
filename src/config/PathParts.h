#pragma once

#include <QString>

// A path cut at its last separator; both '\' and '/' count, since stored paths
// come from Windows and from here alike.
struct TPathParts
{
    QString Folder;   // up to, not including, the last separator; empty without one
    QString FileName; // the rest

    static TPathParts Split(const QString &path);
};

// Creates `folder` (one level) when it does not exist; throws Exception when it cannot.
void EnsureFolderExists(const QString &folder);
