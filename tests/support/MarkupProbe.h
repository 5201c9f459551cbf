#pragma once

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QString>
#include <QTemporaryDir>
#include <QTextDocument>

// A text that Qt takes for markup: an <img> naming a picture of 300 x 300 pixels. Read as markup,
// Qt loads that file and a label grows to the picture; shown as the plain text it is, a label stays
// one line high. (With /dev/zero in its place Qt reads for ever.)
class TMarkupProbe
{
public:
    TMarkupProbe()
    {
        QImage picture(PictureSide, PictureSide, QImage::Format_RGB32);
        picture.fill(Qt::red);
        picture.save(FDir.filePath("probe.png"));
    }

    QString Text() const { return "<img src=\"" + FDir.filePath("probe.png") + "\">"; }

    static bool ReadAsMarkup(const QLabel &label) { return label.sizeHint().height() >= PictureSide; }

    // What a tooltip shows of a text: Qt reads it as rich text whenever it might be.
    static QString ShownToolTip(const QString &tip)
    {
        QTextDocument shown;
        if (Qt::mightBeRichText(tip))
            shown.setHtml(tip);
        else
            shown.setPlainText(tip);
        return shown.toPlainText();
    }

    static constexpr int PictureSide = 300;

private:
    QTemporaryDir FDir{QDir::tempPath() + "/mpXXXXXX"}; // short: quoted texts keep it whole
};
