#pragma once

#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QPainter>
#include <QRectF>
#include <utility>
#include <vector>

// Hides the design aids (field frames with their handles and buttons, the photo frame) while it
// lives and gives each one back the visibility it had.
class TDesignAidsHidden
{
public:
    explicit TDesignAidsHidden(const std::vector<QGraphicsItem *> &aids)
    {
        for (QGraphicsItem *aid : aids) {
            FAids.emplace_back(aid, aid->isVisible());
            aid->hide();
        }
    }
    ~TDesignAidsHidden()
    {
        for (const auto &[aid, visible] : FAids)
            aid->setVisible(visible);
    }
    TDesignAidsHidden(const TDesignAidsHidden &) = delete;
    TDesignAidsHidden &operator=(const TDesignAidsHidden &) = delete;

private:
    std::vector<std::pair<QGraphicsItem *, bool>> FAids;
};

// What the card screen's scene shows, drawn over the whole target: the screen's own picture of a
// card, to hold against what the renderer prints.
inline void RenderScene(QGraphicsScene &scene, QPainter &painter, const QRectF &target)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    scene.render(&painter, target, scene.sceneRect(), Qt::IgnoreAspectRatio);
    painter.restore();
}
