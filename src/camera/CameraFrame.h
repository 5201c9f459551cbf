#pragma once

#include <QImage>
#include <QMetaType>
#include <QSize>
#include <memory>

// A picture as a camera sent it, converted only as far as it is looked at: the live view wants it
// at the view's size, and only the picture taken needs every pixel. A camera's YUV frame converted
// whole costs several times what the view shows of it.
class TCameraFrame
{
public:
    // The camera's own pixels behind a frame.
    class TPixels
    {
    public:
        virtual ~TPixels() = default;
        virtual QSize Size() const = 0;
        virtual QImage Whole() const = 0;
        // At shown size exactly, shown smaller than Size().
        virtual QImage Reduced(const QSize &shown) const = 0;
    };

    TCameraFrame() = default;
    // A frame that is a picture already.
    explicit TCameraFrame(QImage picture);
    explicit TCameraFrame(std::shared_ptr<const TPixels> pixels);

    bool isNull() const { return !FPixels && FPicture.isNull(); }
    QSize Size() const;
    // Every pixel, as the picture taken needs them.
    QImage Whole() const;
    // The frame at the live view's size, as CropGeometry::ScaledForView makes it (a frame that fits
    // is left as it is).
    QImage ForView(const QSize &shown) const;

private:
    QImage FPicture;
    std::shared_ptr<const TPixels> FPixels;
};

Q_DECLARE_METATYPE(TCameraFrame)

// The planes of a YUV frame in one of the layouts webcams send, with BT.601 video-range values.
struct TYuvPlanes
{
    enum TLayout
    {
        SemiPlanarUV, // NV12: a Y plane, then U and V interleaved at half size
        SemiPlanarVU, // NV21
        PlanarUV,     // I420: Y, then U, then V, each chroma plane at half size
        PackedYUYV,   // one plane: Y0 U Y1 V per two pixels
        PackedUYVY,
    };
    TLayout Layout = SemiPlanarUV;
    QSize Size;
    const uchar *Plane[3] = {};
    int Stride[3] = {};
};

// The frame at shown size (smaller than the frame), each pixel the mean of four luma samples under
// it with the chroma at its centre: a few hundred microseconds for a view, where converting a
// 1280 x 720 frame whole takes milliseconds.
QImage YuvForView(const TYuvPlanes &planes, const QSize &shown);
