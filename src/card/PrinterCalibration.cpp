/*
 * Stores a correction for each printer and turns it into a transform for the page. All
 * calibrations share one setting, a JSON object keyed by printer name, so a write reads the whole
 * object, changes one entry and puts it all back. Check guards both directions: before a value is
 * stored and after one is read.
 */
#include "card/PrinterCalibration.h"

#include "base/APIRegistry.h"
#include "base/Exception.h"
#include "base/Parameters.h"
#include "base/SettingNames.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRectF>

#include <cmath>

namespace {

const QString KeyX = QStringLiteral("x");
const QString KeyY = QStringLiteral("y");
const QString KeyScale = QStringLiteral("scale");
const qreal MillimetresPerInch = 25.4;

// An empty setting means that nothing is calibrated yet. Unreadable text raises instead of
// counting as empty, because Write would then replace every printer's entry with just one.
QJsonObject StoredCalibrations()
{
    const QString text = TAPIRegistry::GetString(SettingsFolder, Setting::PrinterCalibration.Name);
    if (text.isEmpty())
        return {};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    // A failed parse leaves a null document, which is no object either; NoError here means valid
    // JSON of another kind, such as an array.
    if (!document.isObject())
        throw Exception(
            QStringLiteral("The printer calibrations in setting \"%1\" cannot be read (%2). Set the "
                           "calibration again on the configuration page.")
                .arg(Setting::PrinterCalibration.Name, error.error == QJsonParseError::NoError
                                                           ? QStringLiteral("not an object")
                                                           : error.errorString()));
    return document.object();
}

int Whole(const QJsonObject &object, const QString &key, int fallback, const QString &printerName)
{
    const QJsonValue value = object.value(key);
    // Only a missing key takes the fallback. A key that holds text or null becomes NaN below and
    // raises.
    if (value.isUndefined())
        return fallback;
    // Far beyond any bound, yet small enough to be an int.
    const double number = value.toDouble(qQNaN());
    // Written as a negated comparison so that NaN, for which every comparison is false, raises
    // too. 2.5 raises because its floor is 2.
    if (!(std::abs(number) < 1e6) || number != std::floor(number))
        throw Exception(QStringLiteral("The calibration of printer \"%1\" holds a \"%2\" that is not a whole "
                                       "number. Set the calibration again on the configuration page.")
                            .arg(Exception::Excerpt(printerName), key));
    return int(number);
}

} // namespace

bool TPrinterCalibration::operator==(const TPrinterCalibration &other) const
{
    return OffsetX == other.OffsetX && OffsetY == other.OffsetY && Scale == other.Scale;
}

void TPrinterCalibration::Check() const
{
    // Offsets are whole tenths, so 25 is shown as "2.5".
    const auto millimetres = [](int tenths) { return QString::number(tenths / 10.0, 'f', 1); };
    for (const auto &[name, offset] : {std::pair{"horizontal", OffsetX}, std::pair{"vertical", OffsetY}})
        if (std::abs(offset) > LargestOffset)
            throw Exception(
                QStringLiteral("The %1 shift of %2 mm is beyond %3 mm. A printer that far off needs "
                               "service; enter a shift between -%3 and %3 mm.")
                    .arg(QLatin1String(name), millimetres(offset), millimetres(LargestOffset)));
    if (Scale < LeastScale || Scale > LargestScale)
        throw Exception(QStringLiteral("The size of %1 % is beyond %2 to %3 %. Enter a size in that range.")
                            .arg(QString::number(Scale / 10.0, 'f', 1),
                                 QString::number(LeastScale / 10.0, 'f', 1),
                                 QString::number(LargestScale / 10.0, 'f', 1)));
}

// QTransform puts each new step in front of the earlier ones, so a point meets the last call
// first: the centre moves to the origin, the size changes, then the point goes back with the shift
// added. The shift is therefore not scaled. An OffsetX of 10 is 1 mm, which at 254 dpi moves the
// page by 10 device units.
QTransform TPrinterCalibration::Transform(const QRectF &target, qreal dpiX, qreal dpiY) const
{
    const qreal factor = Scale / 1000.0;
    const QPointF centre = target.center();
    QTransform transform;
    transform.translate(centre.x() + OffsetX / 10.0 * dpiX / MillimetresPerInch,
                        centre.y() + OffsetY / 10.0 * dpiY / MillimetresPerInch);
    transform.scale(factor, factor);
    transform.translate(-centre.x(), -centre.y());
    return transform;
}

TPrinterCalibration TPrinterCalibration::Read(const QString &printerName)
{
    const QJsonValue stored = StoredCalibrations().value(printerName);
    if (stored.isUndefined())
        return {};
    const QJsonObject object = stored.toObject();
    // A key missing from the entry takes its neutral value: no shift, and 1000 per mille for the
    // size.
    TPrinterCalibration calibration{Whole(object, KeyX, 0, printerName), Whole(object, KeyY, 0, printerName),
                                    Whole(object, KeyScale, 1000, printerName)};
    try {
        calibration.Check();
    } catch (const Exception &e) {
        // Check's message does not name the printer, so it is wrapped in one that does.
        throw Exception(
            QStringLiteral("The calibration stored for printer \"%1\" cannot be used: %2 Correct it "
                           "on the configuration page.")
                .arg(Exception::Excerpt(printerName), e.Message()));
    }
    return calibration;
}

void TPrinterCalibration::Write(const QString &printerName, const TPrinterCalibration &calibration)
{
    // Checked before the setting is read or written, so a refused value changes nothing.
    calibration.Check();
    QJsonObject all = StoredCalibrations();
    // No correction is stored as no entry, which Read answers with the same default values.
    if (calibration == TPrinterCalibration())
        all.remove(printerName);
    else
        all.insert(printerName, QJsonObject{{KeyX, calibration.OffsetX},
                                            {KeyY, calibration.OffsetY},
                                            {KeyScale, calibration.Scale}});
    TAPIRegistry::SetString(SettingsFolder, Setting::PrinterCalibration.Name,
                            QString::fromUtf8(QJsonDocument(all).toJson(QJsonDocument::Compact)));
}

QString TPrinterCalibration::PdfPrinter()
{
    return TAPIRegistry::GetString(SettingsFolder, Setting::PdfCalibrationPrinter.Name);
}

// The name is stored without looking for a calibration; Read gives a printer without an entry no
// correction.
void TPrinterCalibration::SetPdfPrinter(const QString &printerName)
{
    TAPIRegistry::SetString(SettingsFolder, Setting::PdfCalibrationPrinter.Name, printerName);
}
