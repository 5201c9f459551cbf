/*
 * Adds a centred row with an OK and a cancel button to the given layout, each wired to its own
 * callback.
 */
#include "designer/OkCancelButtons.h"

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QToolButton>

void AddOkCancelButtons(QBoxLayout *layout, QWidget *parent, const QIcon &ok, const QIcon &cancel,
                        const QString &prefix, std::function<void()> onOK, std::function<void()> onCancel)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch();
    const auto add = [&](const QIcon &icon, const QString &name, std::function<void()> onClick) {
        auto *button = new QToolButton(parent);
        button->setObjectName(prefix + name);
        button->setIcon(icon);
        button->setFixedSize(20, 20);
        button->setAutoRaise(true);
        // With parent as the context, the connection ends when parent is destroyed, so a callback
        // that captured it cannot run later. The buttons are its children and go with it.
        QObject::connect(button, &QToolButton::clicked, parent, std::move(onClick));
        row->addWidget(button);
    };
    add(ok, "OK", std::move(onOK));
    row->addSpacing(10);
    add(cancel, "Cancel", std::move(onCancel));
    row->addStretch();
    layout->addLayout(row, 1);
}
