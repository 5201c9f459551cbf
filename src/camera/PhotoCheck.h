#pragma once

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

// What may make a photo unfit for a card, checked before it goes to the server. The operator sees
// each as a warning and can store the photo anyway.
enum class TPhotoWarning
{
    NoFace,
    SeveralFaces,
    FaceTooSmall,
    FaceCut,
    FaceOffCentre,
    TooDark,
    TooBright,
    LowContrast,
    Blurred,
};

namespace PhotoCheck {

// A face shorter than this share of the photo is too small: the card prints the photo about
// 30 mm high, and a face under 12 mm there is hard to recognise at the door. (Framing aims at 0.6.)
inline constexpr double MinFaceHeight = 0.4;
// A face reaching further than this share of its own size beyond the photo is cut: the cascade's
// box hugs the face, so a few per cent outside is the box's own wobble, more is a lost chin or brow.
inline constexpr double CutTolerance = 0.05;
// A face whose centre is further across than this share of the photo's width is off-centre: the
// eye is drawn to a face placed a tenth of the card photo away from the middle.
inline constexpr double MaxOffCentre = 0.12;
// Mean grey of the face (0..255) under which it is too dark and over which it is too bright: skin
// of every tone photographed under office light lies between, and the card's print loses detail
// outside.
inline constexpr double MinMeanGrey = 60;
inline constexpr double MaxMeanGrey = 200;
// Spread (standard deviation) of the grey of the face under which it is too flat: a face in fog
// or against a bright window; a well-lit face spreads over 40 or more.
inline constexpr double MinGreySpread = 22;
// The face is looked at this many pixels high for sharpness, so the measure does not depend on the
// camera's resolution.
inline constexpr int SharpnessHeight = 96;
// Variance of the grey's Laplacian at that size under which the face is blurred: sharp portraits
// measure several hundred; a face blurred past where eyelids and hair strands show, under this.
inline constexpr double MinSharpness = 60;

// The warnings of photo, whose faces (found in the picture it was cut from, in the photo's own
// coordinates, possibly reaching beyond it) are given. facesKnown false: no face could be looked
// for, so only the light and the sharpness of the whole photo are checked.
QList<TPhotoWarning> Check(const QImage &photo, const QList<QRectF> &faces, bool facesKnown = true);
// What each warning tells the operator.
QString Text(TPhotoWarning warning);
// The grey level figures Check uses, of the part of picture under area.
struct TGrey
{
    double Mean = 0;
    double Spread = 0;
    double Sharpness = 0;
};
TGrey Grey(const QImage &picture, const QRect &area);

} // namespace PhotoCheck
