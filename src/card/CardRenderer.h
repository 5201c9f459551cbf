#pragma once

#include "card/CardDesign.h"
#include "card/Placeholders.h"
#include "card/PrinterCalibration.h"
#include "card/Symbol.h"

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <functional>

class QPainter;

// One user's data for a card: the value of each field kind and placeholder name, and the photo
// as it is to be drawn.
struct TCardData
{
    TPlaceholderValue valueOf;
    QImage photo;
};

// What a field kind or a placeholder stands for with that data: nothing for no kind and for the
// kinds whose text is the operator's own.
QString KindValue(const QString &kind, const TPlaceholderValue &valueOf);
// The text a field shows: a data field its value, a free text or code its own text with the
// placeholders replaced.
QString FieldText(const TCardFieldSettings &field, const TPlaceholderValue &valueOf);

// "kind: reason" for each code of the side that cannot be drawn readably with that data.
QStringList SideCodeProblems(const TCardSideDesign &side, const TPlaceholderValue &valueOf);
// The same for a card's printed sides, the back's marked "Back, "; back is null when it is not printed.
QStringList CardCodeProblems(const TCardSideDesign &front, const TCardSideDesign *back,
                             const TPlaceholderValue &valueOf);

// The one painter of a field's look, for the screen's items and every output alike: the text in
// its style, or the code of the text (a symbol set for that text).
void PaintField(QPainter &painter, const QRectF &rect, const QString &text, const TTextSettings &settings,
                const TCardSymbol &symbol, bool wordWrap = true);

// Runs draw with the painter mapped from a content of that size to the whole target, stretched in
// each direction on its own, corrected by a printer's calibration and clipped to the target.
void DrawCalibrated(QPainter &painter, const QRectF &target, const QSizeF &content,
                    const TPrinterCalibration &calibration, const std::function<void(QPainter &)> &draw);

// Draws one side of a design with one user's data over the whole target: the background, the photo
// where the photo field lies, then each field in its designed order. The one drawing of a card for
// the printer, PDF files, pictures and the preview; design aids are the screen's and never drawn.
void RenderSide(QPainter &painter, const TCardSideDesign &side, const TCardData &data, const QRectF &target,
                const TPrinterCalibration &calibration = {});
