#include "camera/FaceDetector.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <algorithm>

#if PICTORA_FACE_DETECTION
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

namespace {

constexpr const char *CascadeFile = "haarcascade_frontalface_alt2.xml";
// Each scale 10 % larger than the one before: 5 % steps find no more faces and take twice as long.
constexpr double ScaleStep = 1.1;
// A face must be found at this many neighbouring places and sizes: fewer lets coins and
// patterned cloth through, more loses faces turned a little.
constexpr int Neighbours = 4;
// No face smaller than an eighth of the picture's shorter side is looked for (90 pixels of a 720
// high frame: a person two metres away): the smallest scales cost the most.
constexpr int SmallestFaceDivisor = 8;
constexpr int SmallestFace = 20; // pixels: the cascade's own window

QString CascadePath()
{
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(CascadeFile);
    if (QFileInfo::exists(beside))
        return beside;
    return QDir(QStringLiteral(PICTORA_FACE_CASCADE_DIR)).filePath(CascadeFile);
}

} // namespace

struct TFaceDetector::TCascade
{
    cv::CascadeClassifier Classifier;
};

TFaceDetector::TFaceDetector() : FCascade(std::make_unique<TCascade>())
{
    // Two threads halve a detection's time; OpenCV's default, a thread on every core, spins them
    // all for a few milliseconds of work and costs more CPU than it saves time.
    cv::setNumThreads(2);
    const QString path = CascadePath();
    bool loaded = false;
    try {
        loaded = QFileInfo::exists(path) &&
                 FCascade->Classifier.load(QDir::toNativeSeparators(path).toStdString());
    } catch (const cv::Exception &) {
        loaded = false;
    }
    if (!loaded)
        FUnavailable = QStringLiteral("Faces cannot be found: the face model \"%1\" is missing or damaged. "
                                      "Install the program again (on Linux: the opencv-data package).")
                           .arg(QDir::toNativeSeparators(path));
}

QList<QRect> TFaceDetector::Faces(const QImage &picture) const
{
    if (!Available() || picture.isNull())
        return {};
    const double scale = std::min(1.0, double(DetectionSide) / std::max(picture.width(), picture.height()));
    QImage grey = (scale < 1 ? picture.scaled((QSizeF(picture.size()) * scale).toSize(),
                                              Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             : picture)
                      .convertToFormat(QImage::Format_Grayscale8);
    cv::Mat view(grey.height(), grey.width(), CV_8UC1, grey.bits(), size_t(grey.bytesPerLine()));
    cv::Mat equalised;
    cv::equalizeHist(view, equalised);
    const int smallest = std::max(SmallestFace, std::min(grey.width(), grey.height()) / SmallestFaceDivisor);
    std::vector<cv::Rect> found;
    {
        std::lock_guard lock(FMutex);
        FCascade->Classifier.detectMultiScale(equalised, found, ScaleStep, Neighbours, 0,
                                              cv::Size(smallest, smallest));
    }
    QList<QRect> faces;
    const double back = double(picture.width()) / grey.width();
    for (const cv::Rect &r : found)
        faces.append(QRectF(r.x * back, r.y * back, r.width * back, r.height * back).toRect());
    std::sort(faces.begin(), faces.end(),
              [](const QRect &a, const QRect &b) { return a.width() * a.height() > b.width() * b.height(); });
    return faces;
}

#else // built without OpenCV: no face is ever found, and the windows say so

struct TFaceDetector::TCascade
{
};

TFaceDetector::TFaceDetector()
    : FUnavailable(QStringLiteral("Faces are not looked for: this installation of the program has no face "
                                  "detection. Check the face and the frame yourself."))
{}

QList<QRect> TFaceDetector::Faces(const QImage &) const
{
    return {};
}

#endif

TFaceDetector::~TFaceDetector() = default;

std::shared_ptr<TFaceDetector> TFaceDetector::Shared()
{
    static std::shared_ptr<TFaceDetector> shared = std::make_shared<TFaceDetector>();
    return shared;
}

bool TFaceDetector::Available() const
{
    return FUnavailable.isEmpty();
}
