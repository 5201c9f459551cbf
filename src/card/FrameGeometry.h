#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <functional>

// The rules of a frame that the operator drags and resizes over a parent image:
// press, move and release in the image's coordinates, per-axis clamping to the
// image, an optional width-to-height ratio and one notification per operation.
// Positions and sizes are kept in single precision, worked out in double.
class TFrameGeometry
{
public:
    static constexpr float OpacityIdle = 0.2f;
    static constexpr float OpacityActive = 0.5f;
    static constexpr int NoRatio = -1;

    // The rectangle brought within an image of that size: no larger than the image and on it; a
    // value that is no number counts as 0.
    static QRectF WithinImage(const QRectF &rect, const QSizeF &image);
    // Where a new frame of that size goes on the image: the first place, row by row from the
    // top-left, where it covers none of the taken rectangles, else the place that covers least.
    static QPointF FreePlace(const QSizeF &size, const QSizeF &image, const QList<QRectF> &taken);

    QRectF Rect() const { return QRectF(Fx, Fy, FWidth, FHeight); }
    void SetRect(const QRectF &rect);
    // The size handle sits in the frame's bottom-right corner; its top-left corner starts the resize zone.
    QSizeF HandleSize() const { return QSizeF(FHandleWidth, FHandleHeight); }
    void SetHandleSize(const QSizeF &size);
    QPointF HandlePos() const { return QPointF(FWidth - FHandleWidth, FHeight - FHandleHeight); }

    bool despActive() const { return FDespActive; }
    bool sizeActive() const { return FSizeActive; }
    bool Active() const { return FDespActive || FSizeActive; }
    QPointF antPos() const { return QPointF(FAntX, FAntY); }
    int precentatgeWvsH() const { return FPrecentatgeWvsH; }
    bool informIfModifyed() const { return FInformIfModifyed; }
    float Opacity() const { return Active() ? OpacityActive : OpacityIdle; }

    // A press at (X, Y) over an image of imageSize: true when this frame takes the operation.
    bool Activar(const QSizeF &imageSize, float X, float Y, std::function<void()> procedure_modifyed,
                 bool t_informIfModifyed, int percentatge_W_vs_H);
    // Answers true when this event ended the operation (the pointer left the frame or the handle zone).
    bool MouseMove(float X, float Y);
    void MouseUp();

    // Called whenever the rectangle changes, so that the handle and the carried item follow.
    std::function<void()> OnGeometryChanged;
    // Called when the operation starts or ends (opacity, cursor, mouse handlers).
    std::function<void()> OnStateChanged;

private:
    bool Inside(float X, float Y) const;
    bool InHandleZone(float X, float Y) const;
    void Resize(float X, float Y);
    void Move(float X, float Y);
    void CorrectRatio();
    void Changed();

    float Fx = 0, Fy = 0, FWidth = 0, FHeight = 0;
    float FHandleWidth = 0, FHandleHeight = 0;
    float FImageWidth = 0, FImageHeight = 0;
    float FAntX = 0, FAntY = 0;
    bool FDespActive = false;
    bool FSizeActive = false;
    bool FInformIfModifyed = false;
    int FPrecentatgeWvsH = NoRatio;
    std::function<void()> FOnModifyed;
};
