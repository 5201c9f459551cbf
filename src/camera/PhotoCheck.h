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
// box takes in a little of the cheeks' background and wobbles by a few per cent, more is a lost
// chin, brow or ear.
inline constexpr double CutTolerance = 0.1;
// A face whose centre is further across than this share of the photo's width is off-centre: on a
// card photo 25 mm wide, 2 mm off the middle already shows.
inline constexpr double MaxOffCentre = 0.08;
// Mean grey of the face (0..255) under which it is too dark and over which it is too bright: skin
// of every tone photographed under office light lies between, and the card's print loses detail
// outside.
inline constexpr double MinMeanGrey = 60;
inline constexpr double MaxMeanGrey = 200;
// Spread (standard deviation) of the grey of the face, as a share of its mean, under which it is too
// flat: a face in fog or washed out by light; a well-lit face spreads a third of its mean, and
// the share does not change when the face is only darker.
inline constexpr double MinRelativeSpread = 0.15;
// The face is looked at this many pixels high for sharpness, so the measure does not depend on the
// camera's resolution.
inline constexpr int SharpnessHeight = 96;
// Variance of the grey's Laplacian at that size, over the grey's own variance (so light and
// contrast do not count), under which the face is blurred: a sharp portrait measures 0.1 to 0.3,
// the lower half of a face alone about 0.04, a face blurred past where eyelids and hair strands
// show under 0.01.
inline constexpr double MinSharpness = 0.02;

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
