// The camera dialog on the synthetic camera, to look at by hand.
#include "base/Parameters.h"
#include "camera/Camera.h"
#include "camera/SyntheticCapture.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    InitPictoraParameters();
    TFCamera::SetSourceFactory([] { return std::make_unique<TSyntheticCaptureSource>(); });
    QImage photo(146, 193, QImage::Format_RGB32);
    photo.fill(Qt::gray);
    return TFCamera::Execute(nullptr, "Photo", 76, photo) ? 0 : 1;
}
