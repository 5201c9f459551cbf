#pragma once

#include "card/CardDesign.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

class TdmDDBB;

// What a load could not show as it is stored: the parts it could not read, and the fields it moved
// onto the card (their kinds, quoted; those of the back marked).
struct TCardLoadReport
{
    QStringList failures;
    QStringList movedOntoCard;
};

// The card template being designed: its design, the side shown, whether it differs from the
// stored one, and the template operations on the template store. Every change is one call that
// reports itself with a signal, so the screen and an undo stack can follow it.
class TCardDocument : public QObject
{
    Q_OBJECT

public:
    static constexpr int Front = 0;
    static constexpr int Back = 1;
    static constexpr qreal NewFieldWidth = 150;
    static constexpr qreal NewFieldHeight = 30;
    static const QString DefaultCardName;

    explicit TCardDocument(TdmDDBB &ddbb, QObject *parent = nullptr);

    const TCardDesign &Design() const { return FDesign; }
    const QString &Name() const { return FDesign.name; }
    const TCardSideDesign &Side(int side) const;
    const TCardSideDesign &Shown() const { return Side(FShownSide); }
    // The side shown: an index into the design, nothing is read or rebuilt.
    int ShownSide() const { return FShownSide; }
    void SetShownSide(int side);
    static QString SideName(int side);
    // Designed as a stored side is, or with a new picture not saved yet.
    bool SideDesigned(int side) const;
    bool Modified() const { return FModified; }

    // Changes of the shown side; each marks the template modified. A value the design holds
    // already is no change, nor is adding or removing a field with no kind yet (the grid's new row).
    // A field of that kind in the default style, in that frame or else at a free place of the
    // card; answers its row.
    int AddField(const QString &kind, const std::optional<QRectF> &frame = std::nullopt);
    void RemoveField(int row);
    void SetFieldKind(int row, const QString &kind);
    // The whole field at once, for a change of several of its parts.
    void SetField(int row, const TCardFieldSettings &field);
    void SetFieldText(int row, const QString &text);
    void SetFieldRect(int row, const QRectF &rect);
    void SetFieldStyle(int row, const TTextSettings &style);
    void SetBackground(const QImage &picture);
    void SetOrientation(const QString &orientation);

    // The design with the side shown, to come back to: a design step undone or redone.
    struct TState
    {
        TCardDesign design;
        int shownSide = Front;
        bool pictureChanged[2] = {false, false};
    };
    TState State() const;
    // Puts a state back as one change: the design is shown anew, the template is modified.
    void Restore(const TState &state);

    // The first two rows of the shown side holding the same kind, if any.
    std::optional<std::pair<int, int>> DuplicateRows() const;

    // A name a new template or a copy may take: not blank and not taken by a stored one.
    bool NameFree(const QString &name) const;
    // A new template of that name, not stored until it is saved.
    void New(const QString &name);
    // Reads the named template whole, its front shown; what cannot be read shows as a new side would.
    TCardLoadReport Load(const QString &name);
    // Reads the template again as it is stored.
    TCardLoadReport Undo() { return Load(FDesign.name); }
    // Raises when the template could not be stored; the stored one is then unchanged.
    void Save();
    // Saves the design under another name, which it then has; on failure it keeps its name.
    void SaveAs(const QString &name);
    // Deletes the template from the store and loads the first one left (next tells how that load
    // went); false when the store would not delete it, so it comes back at the next start.
    bool Delete(TCardLoadReport &next);

    // The template the card screen opens with, and the call that makes this one it.
    static QString LastCard();
    void RememberAsLastCard() const;

signals:
    // The whole design was replaced: loaded, new, deleted or read again.
    void DesignReset();
    void FieldAdded(int side, int row);
    void FieldRemoved(int side, int row);
    void FieldChanged(int side, int row);
    void SideChanged(int side);
    void ShownSideChanged(int side);
    void NameChanged(const QString &name);
    void ModifiedChanged(bool modified);

private:
    TCardSideDesign &ShownSideDesign();
    TCardFieldSettings &Field(int row);
    void ResetTo(TCardDesign design);
    void SetModified(bool modified);
    void FieldEdited(int row);
    // Sets one setting of a field; the same value again is no change.
    template <typename T> void SetFieldMember(int row, T TCardFieldSettings::*member, const T &value);

    TdmDDBB &FDDBB;
    TCardDesign FDesign;
    int FShownSide = Front;
    bool FModified = false;
    // A side whose picture changed since it was read or saved: its stored text is made at the save.
    bool FPictureChanged[2] = {false, false};
};
