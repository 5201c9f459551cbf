#pragma once

#include <QByteArray>
#include <QSaveFile>
#include <QString>

// A file that takes the place of the one at its path only once it has been written whole. QSaveFile
// alone counts a write that the disk took only in part (a full disk, a file size limit) as done, and
// its commit ignores a buffer that could not be written out, so a cut file would replace a good one.
// This one writes through a buffer of its own and checks every write.
class TWholeFile : public QSaveFile
{
public:
    explicit TWholeFile(const QString &path);

    // Raises with the reason when the file cannot be created.
    void Open();
    // Puts the file in place; raises with the reason, keeping the old file, when any write fell short.
    void Commit();

protected:
    qint64 writeData(const char *data, qint64 len) override;

private:
    // Writes the buffer out; false, with the reason kept, when the disk took less.
    bool WriteOut();

    QByteArray FBuffer;
    QString FFailure;
};
