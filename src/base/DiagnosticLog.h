#pragma once

#include <QByteArray>
#include <QString>

// What is left to look at when something failed at a desk: a small file in the program's data folder
// with the errors and the server requests (method, path, status, time), each line with the time and
// the program's version. It never holds a password, a session id, a photo or a request body: texts
// marked secret are blotted out of every line and long runs of base64 are cut. When the file grows
// past MaxBytes it becomes the one older file (".1") and a new one starts. Writing it never fails
// the work it describes.
class TDiagnosticLog
{
public:
    static QString FilePath();
    static void Request(const QByteArray &method, const QString &path, const QString &outcome,
                        qint64 milliseconds);
    static void Error(const QString &message);
    // A step a desk waits on, such as the user list shown, with how long it took.
    static void Step(const QString &what, qint64 milliseconds);
    // A password or session id the program holds: no line shows it.
    static void AddSecret(const QString &secret);

    static constexpr qint64 MaxBytes = 256 * 1024;

private:
    static void Write(const QString &what);
};
