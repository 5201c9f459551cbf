/*
 * Keeps Qt from reading outside text as markup, by fixing a label's format to plain or escaping a
 * tooltip.
 */
#include "canvas/PlainText.h"

#include <QLabel>
#include <QProgressDialog>
#include <QTextDocument>

QLabel *PlainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

QString PlainToolTip(const QString &text)
{
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text;
}

void SetPlainLabelText(QProgressDialog &dialog, const QString &text)
{
    // Once the plain label is in place, later calls find it here and change only its text.
    const auto *label = dialog.findChild<QLabel *>(QString(), Qt::FindDirectChildrenOnly);
    if (label && label->textFormat() == Qt::PlainText)
        dialog.setLabelText(text);
    else
        dialog.setLabel(PlainLabel(text, &dialog)); // the dialog deletes its old label
}
