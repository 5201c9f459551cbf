/*
 * Judges whether a photo is usable from the faces found on it and from its grey values. Check
 * first picks the faces that count and tests the position of the largest, then has Grey measure
 * that face, or the whole photo when there is none, and compares the figures with fixed limits.
 * Several warnings can come from one photo, and Text gives the operator's wording for each.
 */
#include "camera/PhotoCheck.h"

#include <algorithm>
#include <cmath>

namespace PhotoCheck {

TGrey Grey(const QImage &picture, const QRect &area)
{
    TGrey grey;
    // An area wholly outside the picture returns the TGrey untouched, with its initial values.
    const QRect inside = area & picture.rect();
    if (inside.isEmpty())
        return grey;
    const QImage part = picture.copy(inside).convertToFormat(QImage::Format_Grayscale8);
    double sum = 0, squares = 0;
    for (int y = 0; y < part.height(); ++y) {
        const uchar *line = part.constScanLine(y);
        for (int x = 0; x < part.width(); ++x) {
            sum += line[x];
            squares += double(line[x]) * line[x];
        }
    }
    const double count = double(part.width()) * part.height();
    grey.Mean = sum / count;
    // Standard deviation, as the root of the mean square less the squared mean. On an even area
    // rounding can make the difference slightly negative, hence the max.
    grey.Spread = std::sqrt(std::max(0.0, squares / count - grey.Mean * grey.Mean));

    // Sharpness is measured at one fixed height, so that the same limit serves faces of any pixel
    // size.
    const QImage sample = part.scaledToHeight(SharpnessHeight, Qt::SmoothTransformation);
    double lsum = 0, lsquares = 0;
    int lcount = 0;
    // The outermost rows and columns are skipped because each point needs its four neighbours.
    for (int y = 1; y + 1 < sample.height(); ++y) {
        const uchar *up = sample.constScanLine(y - 1), *line = sample.constScanLine(y),
                    *down = sample.constScanLine(y + 1);
        for (int x = 1; x + 1 < sample.width(); ++x) {
            // Zero on flat areas and even slopes, large at edges: a row of 10, 20, 30 adds 10 + 30
            // - 2 * 20 = 0.
            const double laplacian = up[x] + down[x] + line[x - 1] + line[x + 1] - 4.0 * line[x];
            lsum += laplacian;
            lsquares += laplacian * laplacian;
            ++lcount;
        }
    }
    // The variance of the Laplacian over that of the grey values, so raising the contrast alone
    // does not make a picture count as sharper. A picture of one grey has no spread to divide by
    // and keeps the initial Sharpness.
    if (lcount > 0 && grey.Spread > 0)
        grey.Sharpness =
            (lsquares / lcount - (lsum / lcount) * (lsum / lcount)) / (grey.Spread * grey.Spread);
    return grey;
}

QList<TPhotoWarning> Check(const QImage &photo, const QList<QRectF> &faces, bool facesKnown)
{
    QList<TPhotoWarning> warnings;
    if (photo.isNull())
        return warnings;
    const QRectF whole(QPointF(0, 0), QSizeF(photo.size()));
    // Only faces at least half on the photo are on it; the largest is the person's.
    QList<QRectF> on;
    for (const QRectF &face : faces) {
        const QRectF shown = face & whole;
        // A face 100 x 100 with 60 of its width off the photo shows 4000 of 10000 and is dropped.
        // Those kept are stored unclipped, because the test for a cut face needs the part that
        // hangs over.
        if (shown.width() * shown.height() * 2 >= face.width() * face.height())
            on.append(face);
    }
    std::sort(on.begin(), on.end(), [](const QRectF &a, const QRectF &b) {
        return a.width() * a.height() > b.width() * b.height();
    });
    QRect measured = photo.rect();
    // When facesKnown is false, an empty list says nothing about the photo, so the face tests are
    // skipped and only the grey values of the whole photo are judged.
    if (facesKnown && on.isEmpty())
        warnings << TPhotoWarning::NoFace;
    if (facesKnown && !on.isEmpty()) {
        const QRectF face = on.first();
        if (on.size() > 1)
            warnings << TPhotoWarning::SeveralFaces;
        if (face.height() < MinFaceHeight * photo.height())
            warnings << TPhotoWarning::FaceTooSmall;
        // The photo's edges are widened by a share of the face's own size, so a detection box
        // slightly over the edge does not count as a cut face.
        const QRectF allowed = whole.adjusted(-face.width() * CutTolerance, -face.height() * CutTolerance,
                                              face.width() * CutTolerance, face.height() * CutTolerance);
        if (!allowed.contains(face))
            warnings << TPhotoWarning::FaceCut;
        if (std::abs(face.center().x() - whole.center().x()) > MaxOffCentre * photo.width())
            warnings << TPhotoWarning::FaceOffCentre;
        // The face box is widened to whole pixels, then clipped to the photo, so light and
        // sharpness are judged on the face and not on the background.
        measured = face.toAlignedRect() & photo.rect();
    }
    const TGrey grey = Grey(photo, measured);
    if (grey.Mean < MinMeanGrey)
        warnings << TPhotoWarning::TooDark;
    if (grey.Mean > MaxMeanGrey)
        warnings << TPhotoWarning::TooBright;
    // The limit grows with the mean: a dark photo needs less spread than a bright one to pass.
    if (grey.Spread < MinRelativeSpread * grey.Mean)
        warnings << TPhotoWarning::LowContrast;
    if (grey.Sharpness < MinSharpness)
        warnings << TPhotoWarning::Blurred;
    return warnings;
}

QString Text(TPhotoWarning warning)
{
    switch (warning) {
    case TPhotoWarning::NoFace:
        return QStringLiteral("No face is found on the photo: frame the person's face.");
    case TPhotoWarning::SeveralFaces:
        return QStringLiteral("More than one face is on the photo: frame one person only.");
    case TPhotoWarning::FaceTooSmall:
        return QStringLiteral("The face is small on the photo: make the frame smaller around it, or move "
                              "the person nearer the camera.");
    case TPhotoWarning::FaceCut:
        return QStringLiteral(
            "The frame cuts the face: move or enlarge the frame so the whole face is in it.");
    case TPhotoWarning::FaceOffCentre:
        return QStringLiteral("The face is not in the middle of the photo: move the frame.");
    case TPhotoWarning::TooDark:
        return QStringLiteral("The face is too dark: add light, or raise the brightness.");
    case TPhotoWarning::TooBright:
        return QStringLiteral("The face is too bright: reduce the light, or lower the brightness.");
    case TPhotoWarning::LowContrast:
        return QStringLiteral("The face has too little contrast: raise the contrast, or light the face "
                              "from the front.");
    case TPhotoWarning::Blurred:
        return QStringLiteral(
            "The face is blurred: hold still and take the picture again, or clean the lens.");
    }
    // Reached only by a value outside the cases above.
    return QString();
}

} // namespace PhotoCheck
