/*
 * Holds a camera frame either as a ready picture or as the camera's own pixels, and turns it into
 * an image only when asked. When pixels are present they take precedence, and the picture member
 * is not consulted. Whole yields the full image, while ForView lets the pixels shrink themselves
 * when the frame exceeds the view. YuvForView builds such a small image straight from YUV planes,
 * visiting only the samples that the view needs.
 */
#include "camera/CameraFrame.h"

#include "camera/CropGeometry.h"

#include <algorithm>
#include <vector>

TCameraFrame::TCameraFrame(QImage picture) : FPicture(std::move(picture)) {}

TCameraFrame::TCameraFrame(std::shared_ptr<const TPixels> pixels) : FPixels(std::move(pixels)) {}

QSize TCameraFrame::Size() const
{
    return FPixels ? FPixels->Size() : FPicture.size();
}

QImage TCameraFrame::Whole() const
{
    return FPixels ? FPixels->Whole() : FPicture;
}

QImage TCameraFrame::ForView(const QSize &shown) const
{
    const QSize size = Size();
    // Reduced is used only for camera pixels that exceed the view in at least one direction, such
    // as 1280 x 720 for a 640 x 360 view. An empty view size or a frame that fits must not reach
    // it, as it expects a size smaller than the frame.
    if (!FPixels || shown.isEmpty() || (size.width() <= shown.width() && size.height() <= shown.height()))
        return CropGeometry::ScaledForView(Whole(), shown);
    return FPixels->Reduced(shown);
}

namespace {

// BT.601 video range in 8.8 fixed point, as Qt converts camera frames.
QRgb YuvToRgb(int y, int u, int v)
{
    // 298/256 stretches luma 16..235 to 0..255: y = 235 with neutral chroma gives 219 * 298 + 128
    // = 65390, and shifted by 8 that is 255. Adding 128 rounds, and the clamp catches values
    // outside the video range.
    const int yy = (y - 16) * 298, uu = u - 128, vv = v - 128;
    const auto clamp = [](int value) { return std::clamp(value >> 8, 0, 255); };
    return qRgb(clamp(yy + 409 * vv + 128), clamp(yy - 100 * uu - 208 * vv + 128),
                clamp(yy + 516 * uu + 128));
}

// Where the two luma samples of each view pixel lie: a quarter and three quarters across it.
std::vector<int> Samples(int source, int shown)
{
    std::vector<int> at(size_t(shown) * 2);
    for (int i = 0; i < shown; ++i) {
        // With source 1280 and shown 320, pixel 0 gets samples 1 and 3, pixel 1 gets 5 and 7. The
        // product is taken in 64 bits so that large sizes cannot overflow.
        at[size_t(2 * i)] = std::min(source - 1, int((4 * i + 1) * qint64(source) / (4 * shown)));
        at[size_t(2 * i + 1)] = std::min(source - 1, int((4 * i + 3) * qint64(source) / (4 * shown)));
    }
    return at;
}

} // namespace

QImage YuvForView(const TYuvPlanes &planes, const QSize &shown)
{
    QImage view(shown, QImage::Format_RGB32);
    const std::vector<int> xs = Samples(planes.Size.width(), shown.width());
    const std::vector<int> ys = Samples(planes.Size.height(), shown.height());
    const bool packed = planes.Layout == TYuvPlanes::PackedYUYV || planes.Layout == TYuvPlanes::PackedUYVY;
    // Offsets of Y, U and V within a packed pair of pixels.
    const int py = planes.Layout == TYuvPlanes::PackedUYVY ? 1 : 0;
    const int pu = planes.Layout == TYuvPlanes::PackedUYVY ? 0 : 1;
    for (int oy = 0; oy < shown.height(); ++oy) {
        const int y0 = ys[size_t(2 * oy)], y1 = ys[size_t(2 * oy + 1)];
        // The rounded middle of the two luma rows: rows 1 and 3 give 2, which is chroma row 1 in
        // the half-height planes. Packed layouts carry chroma in each row, so they use row 2
        // itself.
        const int cy = (y0 + y1 + 1) / 2;
        const uchar *line0 = planes.Plane[0] + qsizetype(y0) * planes.Stride[0];
        const uchar *line1 = planes.Plane[0] + qsizetype(y1) * planes.Stride[0];
        const auto chroma = [&](int plane) {
            // Layouts with fewer planes leave the later pointers null, and no offset may be added
            // to those.
            return planes.Plane[plane] ? planes.Plane[plane] + qsizetype(cy / 2) * planes.Stride[plane]
                                       : nullptr;
        };
        const uchar *chroma0 = chroma(1), *chroma1 = chroma(2);
        const uchar *centre = planes.Plane[0] + qsizetype(cy) * planes.Stride[0];
        auto *out = reinterpret_cast<QRgb *>(view.scanLine(oy));
        for (int ox = 0; ox < shown.width(); ++ox) {
            const int x0 = xs[size_t(2 * ox)], x1 = xs[size_t(2 * ox + 1)];
            const int cx = (x0 + x1 + 1) / 2;
            int y, u, v;
            if (packed) {
                y = (line0[2 * x0 + py] + line0[2 * x1 + py] + line1[2 * x0 + py] + line1[2 * x1 + py] + 2) /
                    4;
                // Four bytes cover two pixels, so column 5 belongs to pair 2, starting at byte 8.
                // V lies two bytes after U in both packed orders.
                const uchar *pair = centre + 4 * (cx / 2);
                u = pair[pu];
                v = pair[pu + 2];
            } else {
                y = (line0[x0] + line0[x1] + line1[x0] + line1[x1] + 2) / 4;
                const int c = cx / 2;
                switch (planes.Layout) {
                case TYuvPlanes::SemiPlanarUV:
                    u = chroma0[2 * c];
                    v = chroma0[2 * c + 1];
                    break;
                case TYuvPlanes::SemiPlanarVU:
                    v = chroma0[2 * c];
                    u = chroma0[2 * c + 1];
                    break;
                // Only PlanarUV arrives here, since the packed layouts were handled above; it
                // alone reads the third plane.
                default:
                    u = chroma0[c];
                    v = chroma1[c];
                    break;
                }
            }
            out[ox] = YuvToRgb(y, u, v);
        }
    }
    return view;
}
