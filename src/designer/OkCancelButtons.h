#pragma once

#include <QString>
#include <functional>

class QBoxLayout;
class QIcon;
class QWidget;

// The two 20 x 20 picture buttons under the designer's small editors, centred side by side, OK on
// the left. Their object names are prefix + "OK" and prefix + "Cancel".
void AddOkCancelButtons(QBoxLayout *layout, QWidget *parent, const QIcon &ok, const QIcon &cancel,
                        const QString &prefix, std::function<void()> onOK, std::function<void()> onCancel);
