/*
 * Builds the wording that all capture sources share: the label of a capture format and the
 * messages for failed choices or captures. Device names and format names pass through
 * Exception::Excerpt before they enter a message.
 */
#include "camera/CaptureSource.h"

#include "base/Exception.h"

#include <charconv>

QString TCaptureFormat::Entry() const
{
    char rate[32];
    // to_chars writes no terminating zero, so the text's length comes from the returned end
    // pointer.
    const auto end = std::to_chars(rate, rate + sizeof rate, FrameRate).ptr;
    return QStringLiteral("%1x%2 (%3)")
        .arg(Resolution.width())
        .arg(Resolution.height())
        .arg(QString::fromLatin1(rate, int(end - rate)));
}

namespace CaptureMessages {

QString DeviceGone(const QString &device)
{
    return QStringLiteral("The camera \"%1\" is no longer connected. Plug it in again, then choose it in "
                          "the settings (camera button).")
        .arg(Exception::Excerpt(device));
}

QString UnknownFormat(const QString &format)
{
    return QStringLiteral("The camera sends pictures in a format this program cannot show (%1). Choose "
                          "another resolution in the settings (camera button).")
        .arg(Exception::Excerpt(format));
}

QString NoSuchDevice(int device)
{
    // Indices count from 0 but the operator reads them from 1: device 0 is "Camera 1".
    return QStringLiteral("Camera %1 is not in the list of cameras any more. Choose a camera again.")
        .arg(device + 1);
}

QString NoSuchFormat(int format)
{
    return QStringLiteral("Resolution %1 is not offered by this camera. Choose a resolution again.")
        .arg(format + 1);
}

} // namespace CaptureMessages
