// The camera dialog on the synthetic camera, to look at by hand; with a picture file as its
// argument, the framing of that file as the user's photo instead.
#include "base/Parameters.h"
#include "camera/Camera.h"
#include "camera/PhotoCrop.h"
#include "camera/SyntheticCapture.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    InitPictoraParameters();
    QImage photo(146, 193, QImage::Format_RGB32);
    photo.fill(Qt::gray);
    if (argc > 1)
        return TFPhotoCrop::Execute(nullptr, "Photo", 76, QString::fromLocal8Bit(argv[1]), photo) ? 0 : 1;
    return TFCamera::Execute(nullptr, "Photo", 76, photo,
                             [] { return std::make_unique<TSyntheticCaptureSource>(); })
               ? 0
               : 1;
}
