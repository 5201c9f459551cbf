/*
 * Runs face detection on the global thread pool and reports the result by signal. An accepted
 * picture starts the interval clock and a task; the watcher then brings the answer back to the
 * tracker's thread, where Finished emits it.
 */
#include "camera/FaceTracker.h"

#include "camera/FaceDetector.h"

#include <QPromise>
#include <QThreadPool>

TFaceTracker::TFaceTracker(int intervalMs) : FIntervalMs(intervalMs)
{
    connect(&FWatcher, &QFutureWatcher<QList<QRect>>::finished, this, &TFaceTracker::Finished);
}

TFaceTracker::~TFaceTracker()
{
    // A detection still at work drops its answer.
    disconnect(&FWatcher, nullptr, this, nullptr);
}

bool TFaceTracker::Wants() const
{
    return !Busy() && (!FSince.isValid() || FSince.elapsed() >= FIntervalMs);
}

void TFaceTracker::Offer(const QImage &picture, const QSize &frameSize)
{
    if (!Wants() || picture.isNull())
        return;
    FSince.start();
    FFrameSize = frameSize;
    // The promise is shared because QPromise can only be moved, while the pool's function must be
    // copyable. The task captures values and no member, so it may outlive the tracker.
    auto promise = std::make_shared<QPromise<QList<QRect>>>();
    FWatcher.setFuture(promise->future());
    // The detector is loaded on first use, here rather than on the window's thread.
    QThreadPool::globalInstance()->start([promise, picture, frameSize] {
        promise->start();
        QList<QRect> faces;
        // The offered picture may be smaller than the frame, so the faces are scaled back up to
        // frame pixels.
        const double sx = double(frameSize.width()) / picture.width();
        const double sy = double(frameSize.height()) / picture.height();
        for (const QRect &face : TFaceDetector::Shared()->Faces(picture))
            faces.append(
                QRectF(face.x() * sx, face.y() * sy, face.width() * sx, face.height() * sy).toRect());
        promise->addResult(faces);
        promise->finish();
    });
}

void TFaceTracker::Finished()
{
    emit FacesFound(FWatcher.result(), FFrameSize);
}
