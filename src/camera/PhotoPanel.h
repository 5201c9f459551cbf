#pragma once

#include <QColor>

class QGraphicsDropShadowEffect;
class QLabel;
class QObject;
class QToolButton;
class QWidget;
class TImageList;

// What the camera window and the framing of a photo file share, so they look alike: the light
// beige of their panels, the shadows, and the right-hand panel with the preview of the photo OK
// hands back and the OK and Cancel buttons under it.
namespace PhotoPanel {

inline const QColor LightBeige(0xf5, 0xf0, 0xe1);

QGraphicsDropShadowEffect *Shadow(QObject *parent);
void SetBeige(QWidget *widget);

struct TControls
{
    QLabel *photoCard;
    QToolButton *btnOk;
    QToolButton *btnCancel;
};
// Built on window, the preview aspect % as wide as it is high; images hold "ok" and "nok".
TControls Build(QWidget *window, int aspect, const TImageList &images);

} // namespace PhotoPanel
