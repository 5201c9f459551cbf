#pragma once

#include "card/PrinterCalibration.h"

#include <QRectF>
#include <vector>

class QGraphicsItem;
class QGraphicsScene;
class QPainter;

// Hides the design aids (field frames with their handles and buttons, the photo frame) while it
// lives and gives each one back the visibility it had, on every path out.
class TDesignAidsHidden
{
public:
    explicit TDesignAidsHidden(std::vector<QGraphicsItem *> aids);
    ~TDesignAidsHidden();
    TDesignAidsHidden(const TDesignAidsHidden &) = delete;
    TDesignAidsHidden &operator=(const TDesignAidsHidden &) = delete;

private:
    std::vector<std::pair<QGraphicsItem *, bool>> FAids;
};

// Draws the card over the whole target, stretched in each direction on its own and corrected by a
// printer's calibration: the one drawing of a card for the printer, PDF files, pictures and the
// preview.
void RenderCard(QGraphicsScene &scene, QPainter &painter, const QRectF &target,
                const TPrinterCalibration &calibration = {});
