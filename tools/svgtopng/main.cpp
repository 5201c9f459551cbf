// Renders the program's SVG pictures to PNG, and the program's icon to a Windows .ico, at build
// time on the build host: the Windows program is built without Qt Svg.
//   svgtopng OUTDIR SIZE FILE.svg...     writes OUTDIR/<name>.png, SIZE pixels square
//   svgtopng --ico OUT.ico FILE.svg      one .ico holding 16 to 256 pixel pictures
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QtEndian>
#include <cstdio>

namespace {

QImage Render(const QString &svg, int size)
{
    QSvgRenderer renderer(svg);
    if (!renderer.isValid())
        return {};
    // Square, the picture fitted and centred, as icons are drawn.
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const QSizeF fitted = QSizeF(renderer.defaultSize()).scaled(size, size, Qt::KeepAspectRatio);
    QPainter painter(&image);
    renderer.render(&painter,
                    QRectF(QPointF((size - fitted.width()) / 2, (size - fitted.height()) / 2), fitted));
    return image;
}

QByteArray Png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void Append16(QByteArray &out, quint16 value)
{
    value = qToLittleEndian(value);
    out.append(reinterpret_cast<const char *>(&value), 2);
}

void Append32(QByteArray &out, quint32 value)
{
    value = qToLittleEndian(value);
    out.append(reinterpret_cast<const char *>(&value), 4);
}

// An .ico of PNG-compressed entries, as Windows reads them since Vista.
QByteArray Ico(const QString &svg)
{
    const int sizes[] = {16, 24, 32, 48, 64, 128, 256};
    const int count = sizeof sizes / sizeof sizes[0];
    QByteArray header, data;
    Append16(header, 0);
    Append16(header, 1);
    Append16(header, count);
    quint32 offset = 6 + 16 * count;
    for (const int size : sizes) {
        const QImage image = Render(svg, size);
        if (image.isNull())
            return {};
        const QByteArray png = Png(image);
        header.append(char(size == 256 ? 0 : size));
        header.append(char(size == 256 ? 0 : size));
        header.append(char(0));
        header.append(char(0));
        Append16(header, 1);
        Append16(header, 32);
        Append32(header, png.size());
        Append32(header, offset);
        offset += png.size();
        data += png;
    }
    return header + data;
}

bool Write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return !bytes.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 3 && args[0] == "--ico") {
        if (Write(args[1], Ico(args[2])))
            return 0;
        std::fprintf(stderr, "svgtopng: cannot make %s from %s\n", qPrintable(args[1]), qPrintable(args[2]));
        return 1;
    }
    const int size = args.value(1).toInt();
    if (args.size() < 3 || size <= 0) {
        std::fprintf(stderr, "Usage: svgtopng OUTDIR SIZE FILE.svg... | svgtopng --ico OUT.ico FILE.svg\n");
        return 2;
    }
    for (const QString &svg : args.mid(2)) {
        const QString out = args[0] + "/" + QFileInfo(svg).completeBaseName() + ".png";
        if (!Write(out, Png(Render(svg, size)))) {
            std::fprintf(stderr, "svgtopng: cannot render %s to %s\n", qPrintable(svg), qPrintable(out));
            return 1;
        }
    }
    return 0;
}
