#include "card_screen/CardRender.h"

#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QPainter>

TDesignAidsHidden::TDesignAidsHidden(std::vector<QGraphicsItem *> aids)
{
    FAids.reserve(aids.size());
    for (QGraphicsItem *aid : aids) {
        FAids.emplace_back(aid, aid->isVisible());
        aid->hide();
    }
}

TDesignAidsHidden::~TDesignAidsHidden()
{
    for (const auto &[aid, visible] : FAids)
        aid->setVisible(visible);
}

void RenderCard(QGraphicsScene &scene, QPainter &painter, const QRectF &target)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    scene.render(&painter, target, scene.sceneRect(), Qt::IgnoreAspectRatio);
}
