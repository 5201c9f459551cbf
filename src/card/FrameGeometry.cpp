/*
 * Holds one frame's rectangle and turns a press, the moves after it and the release into a drag or
 * a resize. Activar chooses the mode from where the press falls, MouseMove applies the step since
 * the previous pointer position, and MouseUp clears the mode, corrects the ratio and reports.
 * Rectangle changes go through SetRect, which stays silent when nothing changed. The limits come
 * from the image size handed over at the press.
 */
#include "card/FrameGeometry.h"

#include <algorithm>
#include <cmath>

QRectF TFrameGeometry::WithinImage(const QRectF &rect, const QSizeF &image)
{
    // The NaN test comes first because std::clamp would pass a NaN through, and a negative upper
    // bound becomes 0 because std::clamp needs its bounds in order.
    const auto bounded = [](double value, double high) {
        return std::isnan(value) ? 0.0 : std::clamp(value, 0.0, std::max(high, 0.0));
    };
    const double w = bounded(rect.width(), image.width());
    const double h = bounded(rect.height(), image.height());
    // The position is bounded by what the size leaves free: x 90 with width 30 on an image 100
    // wide becomes 70.
    return QRectF(bounded(rect.x(), image.width() - w), bounded(rect.y(), image.height() - h), w, h);
}

void TFrameGeometry::SetRect(const QRectF &rect)
{
    const float x = float(rect.x()), y = float(rect.y()), w = float(rect.width()), h = float(rect.height());
    // Compared after narrowing to float, so a difference that single precision cannot hold raises
    // no notification.
    if (x == Fx && y == Fy && w == FWidth && h == FHeight)
        return;
    Fx = x;
    Fy = y;
    FWidth = w;
    FHeight = h;
    Changed();
}

void TFrameGeometry::SetHandleSize(const QSizeF &size)
{
    FHandleWidth = float(size.width());
    FHandleHeight = float(size.height());
    Changed();
}

void TFrameGeometry::Changed()
{
    if (OnGeometryChanged)
        OnGeometryChanged();
}

QPointF TFrameGeometry::FreePlace(const QSizeF &size, const QSizeF &image, const QList<QRectF> &taken)
{
    constexpr double Step = 5;
    QPointF best;
    // -1 means that no place has been tried yet. If the frame is larger than the image it stays
    // so, and the answer is (0, 0).
    double leastCovered = -1;
    for (double y = 0; y + size.height() <= image.height(); y += Step)
        for (double x = 0; x + size.width() <= image.width(); x += Step) {
            const QRectF place(QPointF(x, y), size);
            double covered = 0;
            for (const QRectF &other : taken) {
                const QRectF common = place.intersected(other);
                covered += common.width() * common.height();
            }
            if (covered == 0)
                return place.topLeft();
            // Strictly less, so the earliest of equally covered places wins.
            if (leastCovered < 0 || covered < leastCovered) {
                leastCovered = covered;
                best = place.topLeft();
            }
        }
    return best;
}

bool TFrameGeometry::Inside(float X, float Y) const
{
    return !(X < Fx || double(X) > double(Fx) + FWidth || Y < Fy || double(Y) > double(Fy) + FHeight);
}

bool TFrameGeometry::InHandleZone(float X, float Y) const
{
    const QPointF handle = HandlePos();
    return double(X) >= Fx + handle.x() && double(X) <= double(Fx) + FWidth && double(Y) >= Fy + handle.y() &&
           double(Y) <= double(Fy) + FHeight;
}

bool TFrameGeometry::Activar(const QSizeF &imageSize, float X, float Y,
                             std::function<void()> procedure_modifyed, bool t_informIfModifyed,
                             int percentatge_W_vs_H)
{
    // A running operation keeps its limits and its callback; a second press is refused before
    // anything is overwritten.
    if (Active())
        return false;
    FImageWidth = float(imageSize.width());
    FImageHeight = float(imageSize.height());
    FPrecentatgeWvsH = percentatge_W_vs_H;
    FInformIfModifyed = t_informIfModifyed;
    FOnModifyed = std::move(procedure_modifyed);
    if (!Inside(X, Y))
        return false;
    FSizeActive = InHandleZone(X, Y);
    FDespActive = !FSizeActive;
    FAntX = X;
    FAntY = Y;
    if (OnStateChanged)
        OnStateChanged();
    return true;
}

bool TFrameGeometry::MouseMove(float X, float Y)
{
    bool ended = false;
    if (FSizeActive) {
        // Tested against the rectangle as it was before this step, so the step that leaves it is
        // not applied.
        ended = !InHandleZone(X, Y);
        if (ended)
            MouseUp();
        else
            Resize(X, Y);
    } else if (FDespActive) {
        ended = !Inside(X, Y);
        if (ended)
            MouseUp();
        else
            Move(X, Y);
    }
    // Remembered even when the frame refused the step, so the next step counts from the pointer
    // and not from the frame.
    FAntX = X;
    FAntY = Y;
    return ended;
}

void TFrameGeometry::Resize(float X, float Y)
{
    float w = FWidth, h = FHeight;
    const double nw = double(FWidth) + (double(X) - FAntX);
    if (nw >= 0 && nw <= FImageWidth)
        w = float(nw);
    // The height keeps the handle inside the frame with 2 units to spare, so the frame can always
    // grow and shrink again, and the frame's bottom stays on the image.
    const double minHeight = double(FHandleHeight) + 2;
    const double maxHeight = std::max(minHeight, double(FImageHeight) - Fy);
    const double nh = double(FHeight) + (double(Y) - FAntY);
    h = float(std::clamp(nh, minHeight, maxHeight));
    SetRect(QRectF(Fx, Fy, w, h));
}

void TFrameGeometry::Move(float X, float Y)
{
    float x = Fx, y = Fy;
    const double nx = double(Fx) + (double(X) - FAntX);
    // A step that would leave the image is dropped whole, on this axis only: from x 3 a step of -5
    // leaves x at 3, while y may still move.
    if (nx >= 0 && nx + FWidth <= FImageWidth)
        x = float(nx);
    const double ny = double(Fy) + (double(Y) - FAntY);
    if (ny >= 0 && ny + FHeight <= FImageHeight)
        y = float(ny);
    SetRect(QRectF(x, y, FWidth, FHeight));
}

void TFrameGeometry::MouseUp()
{
    if (!Active())
        return;
    // Both modes are cleared before the callbacks run, so they find Active() false. FOnModifyed
    // comes last and sees the corrected rectangle.
    FDespActive = false;
    FSizeActive = false;
    if (OnStateChanged)
        OnStateChanged();
    // -1 is no ratio; 0 or less could not be held either.
    if (FPrecentatgeWvsH > 0)
        CorrectRatio();
    if (FOnModifyed && FInformIfModifyed)
        FOnModifyed();
}

// The ratio is width in percent of height, and the shorter side grows to meet it. With 75, a frame
// of 90 x 100 gives 9000 > 7500, so the height becomes 120; if that passes the image's edge the
// frame stays as it is.
void TFrameGeometry::CorrectRatio()
{
    const double r = FPrecentatgeWvsH;
    const double w = FWidth, h = FHeight;
    if (w * 100 > h * r) {
        const double nh = w * 100 / r;
        if (Fy + nh <= FImageHeight)
            SetRect(QRectF(Fx, Fy, FWidth, float(nh)));
    } else if (h * r > w * 100) {
        const double nw = h * r / 100;
        if (Fx + nw <= FImageWidth)
            SetRect(QRectF(Fx, Fy, float(nw), FHeight));
    }
}
