#pragma once

#include "camera/FaceFraming.h"

#include <QRectF>
#include <QSizeF>
#include <QString>

class TAPIRegistry;

// The camera dialog's remembered choices in the settings store. A value that is missing, of
// another type or out of range reads as its default, each value on its own; writes throw
// Exception when the store cannot take them.
class TCameraSettings
{
public:
    static constexpr int NoChoice = -1;

    explicit TCameraSettings(TAPIRegistry &registry) : FRegistry(registry) {}

    int Device() const;               // NoChoice when none is stored
    int Resolution(int device) const; // NoChoice when none is stored
    void StoreChoice(int device, int resolution);

    double Brightness() const; // within the adjuster's range
    void StoreBrightness(double value);
    double Contrast() const;
    void StoreContrast(double value);

    // The crop frame within an image of imageSize, each value falling back to defaults' own.
    QRectF CropFrame(const QRectF &defaults, const QSizeF &imageSize) const;
    void StoreCropFrame(const QRectF &frame);

    // Whether the crop frame places itself on the face, and the ratios it does so by (each within
    // what makes a head-and-shoulders photo, else its default).
    bool FaceFramingOn() const;
    TFaceFraming FaceFraming() const;

private:
    int ReadChoice(const QString &name) const;
    double ReadFloat(const QString &name, double fallback) const;

    TAPIRegistry &FRegistry;
};
