#pragma once

#include <QFrame>
#include <QPointer>
#include <QToolButton>

// A panel that opens below its placement target and closes on a click outside it.
class TPopup : public QFrame
{
    Q_OBJECT

public:
    explicit TPopup(QWidget *placementTarget, QWidget *parent = nullptr);

    bool IsOpen() const { return isVisible(); }
    void SetIsOpen(bool open);
    // 1 asks the first opening to be done as open, close, open (see TogglePopup).
    int Tag() const { return FTag; }
    void SetTag(int tag) { FTag = tag; }
    QWidget *PlacementTarget() const { return FPlacementTarget; }

signals:
    void IsOpenChanged(bool open);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QPointer<QWidget> FPlacementTarget;
    int FTag = 0;
};

// A button that opens a popup, with an optional glyph control on it.
class TButtonPopup : public QToolButton
{
    Q_OBJECT

public:
    explicit TButtonPopup(QWidget *parent = nullptr);

    TPopup *Popup() const { return FPopup; }
    void SetPopup(TPopup *popup) { FPopup = popup; }
    QWidget *Glyph() const { return FGlyph; }
    void SetGlyph(QWidget *glyph) { FGlyph = glyph; }

private:
    QPointer<TPopup> FPopup;
    QPointer<QWidget> FGlyph;
};

// The click handler of a popup button: toggles its popup. A popup with tag 1 is toggled twice more
// the first time (tag then 0), so that it opens as open, close, open.
void TogglePopup(TButtonPopup *button);
