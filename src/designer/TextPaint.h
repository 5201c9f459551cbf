#pragma once

#include "template_store/DDBB.h"

#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

// The font of a card text. Sizes are in the card's own units (pixels of the card), so a text
// keeps its size on every device the card is drawn on: screen, image, PDF or printer.
QFont TextFont(const TTextSettings &settings);

// Draws text into rect with the settings' font, colour and alignments, and nothing else. The
// painter's opacity is the text's absolute opacity. Used for the screen and for printing alike.
void PaintText(QPainter &painter, const QRectF &rect, const QString &text, const TTextSettings &settings,
               bool wordWrap = true, bool rightToLeft = false);

// Where PaintText draws: rect, and beyond it wherever the text does not fit.
QRectF TextBounds(const QRectF &rect, const QString &text, const TTextSettings &settings,
                  bool wordWrap = true);
