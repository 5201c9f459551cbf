/*
 * Draws a graphics scene into a target rectangle with the printer's calibration applied, and hides
 * chosen items for as long as a TDesignAidsHidden lives.
 */
#include "card_screen/CardRender.h"

#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QPaintDevice>
#include <QPainter>

TDesignAidsHidden::TDesignAidsHidden(std::vector<QGraphicsItem *> aids)
{
    FAids.reserve(aids.size());
    for (QGraphicsItem *aid : aids) {
        // Visibility is noted before hiding, so an item that was already hidden stays hidden
        // afterwards.
        FAids.emplace_back(aid, aid->isVisible());
        aid->hide();
    }
}

TDesignAidsHidden::~TDesignAidsHidden()
{
    for (const auto &[aid, visible] : FAids)
        aid->setVisible(visible);
}

void RenderCard(QGraphicsScene &scene, QPainter &painter, const QRectF &target,
                const TPrinterCalibration &calibration)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPaintDevice *device = painter.device();
    // Combined with the painter's present transform instead of replacing it.
    painter.setTransform(calibration.Transform(target, device->logicalDpiX(), device->logicalDpiY()), true);
    scene.render(&painter, target, scene.sceneRect(), Qt::IgnoreAspectRatio);
    painter.restore();
}
