#pragma once

#include <QList>
#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

// Runs a poppler tool on a PDF and answers what it printed.
inline QString Poppler(const QString &tool, const QStringList &arguments)
{
    QProcess process;
    process.start(tool, arguments);
    EXPECT_TRUE(process.waitForFinished(60000)) << tool.toStdString() << " (poppler-utils) is needed";
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The pages of a PDF: their sizes in points, from pdfinfo.
inline QList<QSizeF> PageSizes(const QString &pdf)
{
    QList<QSizeF> sizes;
    const QRegularExpression page(R"(Page\s+\d+ size:\s+([\d.]+) x ([\d.]+) pts)");
    for (const QString &line : Poppler("pdfinfo", {"-f", "1", "-l", "99", pdf}).split('\n')) {
        const QRegularExpressionMatch match = page.match(line);
        if (match.hasMatch())
            sizes.append(QSizeF(match.captured(1).toDouble(), match.captured(2).toDouble()));
    }
    return sizes;
}

// Where a word lies on a page of a PDF, in points, from pdftotext's boxes; null when absent.
inline QRectF WordBox(const QString &pdf, int page, const QString &word)
{
    const QString boxes =
        Poppler("pdftotext", {"-f", QString::number(page), "-l", QString::number(page), "-bbox", pdf, "-"});
    const QRegularExpression box(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">)re" +
        QRegularExpression::escape(word) + "</word>");
    const QRegularExpressionMatch match = box.match(boxes);
    if (!match.hasMatch())
        return {};
    return QRectF(QPointF(match.captured(1).toDouble(), match.captured(2).toDouble()),
                  QPointF(match.captured(3).toDouble(), match.captured(4).toDouble()));
}
