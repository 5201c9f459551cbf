/*
 * Gives the photo windows their common look and their common question before storing. Build puts
 * the beige preview panel and the two buttons into a window and hands back the controls, which the
 * caller fills and connects. StoreDespiteWarnings turns the findings of the photo check into one
 * question and its answer into a bool. Nothing is kept between calls.
 */
#include "camera/PhotoPanel.h"

#include "canvas/Icons.h"
#include "canvas/Msg.h"
#include "canvas/PlainText.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QToolButton>
#include <cmath>

namespace PhotoPanel {

QGraphicsDropShadowEffect *Shadow(QObject *parent)
{
    // Distance 5 in direction 45 (down and to the right), softness 0.3, opacity 0.6.
    auto *shadow = new QGraphicsDropShadowEffect(parent);
    // Both offsets are 5 / √2, about 3.5, so the shadow lies 5 pixels away along the diagonal.
    shadow->setOffset(5 / std::sqrt(2.0), 5 / std::sqrt(2.0));
    shadow->setBlurRadius(0.3 * 20);
    shadow->setColor(QColor(0, 0, 0, int(0.6 * 255)));
    return shadow;
}

void SetBeige(QWidget *widget)
{
    // A plain child widget does not paint its own background; without this the palette colour
    // would not show.
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, LightBeige);
    widget->setPalette(palette);
}

TControls Build(QWidget *window, int aspect, const TImageList &images)
{
    auto *panel = new QWidget(window);
    panel->setObjectName("RecLayoutPhoto");
    panel->setGeometry(360, 0, 201, 289);
    SetBeige(panel);
    auto *photoCard = PlainLabel(QString(), panel);
    photoCard->setObjectName("photoCard");
    // The height is fixed and the width follows: aspect 80 gives 154.4, rounded to 154. The
    // preview is stretched to fill the label, so it looks right only if it has that aspect.
    photoCard->setGeometry(24, 48, int(std::lround(193.0 * aspect / 100)), 193);
    photoCard->setScaledContents(true);

    // The buttons belong to the window and not to the panel, which ends at 289, above their row at
    // 304.
    const auto button = [&](const char *name, int x, const char *glyph) {
        auto *b = new QToolButton(window);
        b->setObjectName(name);
        b->setGeometry(x, 304, 50, 50);
        b->setIcon(images.Icon(glyph));
        b->setIconSize(QSize(40, 40));
        b->setGraphicsEffect(Shadow(b));
        return b;
    };
    return {photoCard, button("btnOk", 396, "ok"), button("btnCancel", 464, "nok")};
}

bool StoreDespiteWarnings(const QList<TPhotoWarning> &warnings, const QString &unchecked)
{
    if (warnings.isEmpty() && unchecked.isEmpty())
        return true;
    // Where faces cannot be looked for, the operator is told each time: nothing checked them.
    QString text = unchecked;
    if (!warnings.isEmpty()) {
        text += QLatin1String(text.isEmpty() ? "" : "\n\n") +
                QStringLiteral("This photo may not do for a card:\n");
        for (const TPhotoWarning warning : warnings)
            text += QStringLiteral("\n- ") + PhotoCheck::Text(warning);
    }
    text += QStringLiteral("\n\nStore it as it is? Yes stores it; No goes back to the picture.");
    // Any answer other than Yes counts as No, so the photo is not stored by accident.
    return TMsg::MsgBox(text, TMsgDlgType::mtWarning, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
}

} // namespace PhotoPanel
