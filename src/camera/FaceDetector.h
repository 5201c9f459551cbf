#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <memory>
#include <mutex>

// Frontal faces in a picture, by OpenCV's cascade classifier. This is the one file that speaks
// OpenCV: the rest of the program hands it Qt pictures and gets rectangles back.
class TFaceDetector
{
public:
    // The picture is looked at no larger than this on its longest side: a face near enough to
    // the camera to be framed is still 28 pixels or more there, and detection on a 1280 x 720 frame
    // takes about 15 ms instead of a hundred.
    static constexpr int DetectionSide = 400;

    // Loads the frontal-face cascade beside the program if it is there, else where the system's
    // OpenCV installs it.
    TFaceDetector();
    ~TFaceDetector();

    // The detector shared by every window: loaded once, on first use (it takes tens of ms).
    static std::shared_ptr<TFaceDetector> Shared();

    bool Available() const;
    // Why faces cannot be found: what to do about it. Empty while Available().
    QString Unavailable() const { return FUnavailable; }
    // The faces in picture, in its own pixels, largest first; none when not Available().
    // Safe from any thread (one detection at a time).
    QList<QRect> Faces(const QImage &picture) const;

private:
    struct TCascade;
    std::unique_ptr<TCascade> FCascade;
    QString FUnavailable;
    mutable std::mutex FMutex;
};
