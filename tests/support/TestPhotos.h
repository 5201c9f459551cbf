#pragma once

#include <QDir>
#include <QImage>
#include <gtest/gtest.h>

// A photograph of scikit-image's package (scripts/install-deps unpacks them); a missing one fails
// the test that wants it, with what to do.
inline QImage TestPhoto(const char *name)
{
    const QString path = QDir(QStringLiteral(PICTORA_TEST_PHOTOS)).filePath(QString::fromLatin1(name));
    QImage photo(path);
    EXPECT_FALSE(photo.isNull()) << path.toStdString() << " is missing: run scripts/install-deps";
    return photo.convertToFormat(QImage::Format_RGB32);
}
