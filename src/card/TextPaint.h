#pragma once

#include "card/CardDesign.h"

#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

// The family a new field starts with, and that a text stored without a family is drawn in:
// the system's own text font, which is always installed.
QString DefaultFontFamily();

// The font of a card text. Sizes are in the card's own units (pixels of the card), so a text
// keeps its size on every device the card is drawn on: screen, image, PDF or printer.
QFont TextFont(const TTextSettings &settings);

// The smallest size a text is shrunk to: 6 points on the card (435 units across 85.6 mm), in whole
// card units.
constexpr int MinShrinkFontSize = 11;

// The size the text is drawn at: the design size, or with ShrinkToFit the largest whole size down
// to MinShrinkFontSize at which the text, wrapped as given, fits rect. A design size below the
// minimum is kept.
qreal FittedFontSize(const QRectF &rect, const QString &text, const TTextSettings &settings,
                     bool wordWrap = true);

// Draws text into rect with the settings' font, colour and alignments, and nothing else. The
// painter's opacity is the text's absolute opacity. Used for the screen and for printing alike.
void PaintText(QPainter &painter, const QRectF &rect, const QString &text, const TTextSettings &settings,
               bool wordWrap = true, bool rightToLeft = false);

// Where PaintText draws: rect, and beyond it wherever the text does not fit (a shrunk text never
// goes beyond rect).
QRectF TextBounds(const QRectF &rect, const QString &text, const TTextSettings &settings,
                  bool wordWrap = true);
