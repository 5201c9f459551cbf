#include "card_screen/WholeFile.h"

#include "base/Exception.h"

namespace {

// Few system calls for a PDF writer's many small pieces.
const qsizetype BufferSize = 256 * 1024;

} // namespace

TWholeFile::TWholeFile(const QString &path) : QSaveFile(path) {}

void TWholeFile::Open()
{
    // Unbuffered: every write reaches writeData below, and so the check.
    if (!open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw Exception(errorString());
}

void TWholeFile::Commit()
{
    if (!WriteOut() || !commit())
        throw Exception(FFailure.isEmpty() ? errorString() : FFailure);
}

qint64 TWholeFile::writeData(const char *data, qint64 len)
{
    if (!FFailure.isEmpty())
        return -1;
    FBuffer.append(data, len);
    if (FBuffer.size() >= BufferSize && !WriteOut())
        return -1;
    return len;
}

bool TWholeFile::WriteOut()
{
    if (!FFailure.isEmpty())
        return false;
    const qint64 written = FBuffer.isEmpty() ? 0 : QSaveFile::writeData(FBuffer.constData(), FBuffer.size());
    if (written == FBuffer.size()) {
        FBuffer.clear();
        return true;
    }
    FFailure = error() == QFileDevice::NoError
                   ? QStringLiteral("the disk took only part of it (it is full, or "
                                    "the file is larger than the disk allows)")
                   : errorString();
    // Nothing more goes in, and the commit keeps the old file.
    cancelWriting();
    return false;
}
