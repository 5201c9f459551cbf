/*
 * Opens a popup from its button's click and announces each change from the show and hide events,
 * so a popup that Qt closes on an outside click is reported too.
 */
#include "canvas/ButtonPopup.h"

TPopup::TPopup(QWidget *placementTarget, QWidget *parent)
    : QFrame(parent, Qt::Popup), FPlacementTarget(placementTarget)
{
    setFrameShape(QFrame::StyledPanel);
}

void TPopup::SetIsOpen(bool open)
{
    if (open == IsOpen())
        return;
    // A popup is a top-level window, so move takes screen coordinates. Without a target it opens
    // wherever it was.
    if (open && FPlacementTarget)
        move(FPlacementTarget->mapToGlobal(QPoint(0, FPlacementTarget->height())));
    setVisible(open);
}

void TPopup::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    emit IsOpenChanged(true);
}

void TPopup::hideEvent(QHideEvent *event)
{
    QFrame::hideEvent(event);
    emit IsOpenChanged(false);
}

TButtonPopup::TButtonPopup(QWidget *parent) : QToolButton(parent)
{
    connect(this, &QToolButton::clicked, this, [this] { TogglePopup(this); });
}

void TogglePopup(TButtonPopup *button)
{
    TPopup *popup = button->Popup();
    if (!popup)
        return;
    popup->SetIsOpen(!popup->IsOpen());
    if (popup->Tag() == 1) {
        popup->SetTag(0);
        popup->SetIsOpen(!popup->IsOpen());
        popup->SetIsOpen(!popup->IsOpen());
    }
}
