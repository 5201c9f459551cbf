#pragma once

#include <QString>

class QLabel;
class QProgressDialog;
class QWidget;

// Text from files, the server, devices or the operator is shown as it is. Qt takes a text that looks
// like markup for rich text, and an <img> in it makes Qt read whatever file it names.

// A label that never reads its text as markup.
QLabel *PlainLabel(const QString &text, QWidget *parent);
// A tooltip shows rich text whenever Qt::mightBeRichText says so: such a text is escaped into it.
QString PlainToolTip(const QString &text);
// A progress dialog's own label reads markup; the first call gives it a plain one.
void SetPlainLabelText(QProgressDialog &dialog, const QString &text);
