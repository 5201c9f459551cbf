#pragma once

#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QImage>
#include <QList>
#include <QObject>
#include <QRect>

// The faces of a live picture, looked for a few times a second away from the window's thread, so
// the live view keeps its frame rate. The window offers frames; a frame offered while a detection
// runs, or sooner than the interval after the last one began, is not looked at.
class TFaceTracker : public QObject
{
    Q_OBJECT
public:
    // Four detections a second: the face box follows a person who moves, at a tenth of one core.
    static constexpr int IntervalMs = 250;

    explicit TFaceTracker(int intervalMs = IntervalMs);
    ~TFaceTracker() override;

    // Whether the next offered frame will be looked at (the window makes its copy only then).
    bool Wants() const;
    // Looks for faces in picture, a copy of a frame of frameSize pixels; FacesFound gives them in
    // the frame's pixels.
    void Offer(const QImage &picture, const QSize &frameSize);
    bool Busy() const { return FWatcher.isRunning(); }

signals:
    void FacesFound(const QList<QRect> &faces, const QSize &frameSize);

private:
    void Finished();

    int FIntervalMs;
    QElapsedTimer FSince;
    QSize FFrameSize;
    QFutureWatcher<QList<QRect>> FWatcher;
};
