#pragma once

#include "camera/PhotoCheck.h"

#include <QColor>
#include <QList>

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

// Before a photo is stored: true when the checks found nothing, or the operator, told what they
// found (and, where faces cannot be looked for, unchecked: why), stores it anyway with one click;
// false takes the operator back to the picture.
bool StoreDespiteWarnings(const QList<TPhotoWarning> &warnings, const QString &unchecked = QString());

} // namespace PhotoPanel
