/*
 * Holds the card template being edited: both sides, the side shown, and whether anything is
 * unsaved. Edits go to the shown side, and each real change emits its own signal before the
 * modified flag is raised. Load and New replace the whole design through ResetTo, while State and
 * Restore take and put back complete snapshots. A changed background lives as a picture, with a
 * flag for each side, until Save encodes it and hands the design to the database, which the
 * document only refers to and does not own.
 */
#include "designer/CardDocument.h"

#include "base/APIRegistry.h"
#include "base/Exception.h"
#include "base/Parameters.h"
#include "base/SettingNames.h"
#include "card/FrameGeometry.h"
#include "card/TextPaint.h"
#include "template_store/Base64.h"
#include "template_store/DDBB.h"

namespace {

TCardSideDesign BlankSide()
{
    return {TdmDDBB::DefaultBackground(), QString(), CardLayout::Landscape, {}};
}

} // namespace

const QString TCardDocument::DefaultCardName = QString::fromLatin1(Setting::LastCard.Default);

TCardDocument::TCardDocument(TdmDDBB &ddbb, QObject *parent) : QObject(parent), FDDBB(ddbb) {}

const TCardSideDesign &TCardDocument::Side(int side) const
{
    // Any value other than Back means the front, here and in the flag index [side == Back].
    return side == Back ? FDesign.back : FDesign.front;
}

TCardSideDesign &TCardDocument::ShownSideDesign()
{
    return FShownSide == Back ? FDesign.back : FDesign.front;
}

QString TCardDocument::SideName(int side)
{
    return side == Back ? CardLayout::Back : CardLayout::Front;
}

void TCardDocument::SetShownSide(int side)
{
    // Turning the card over is no edit, so the modified flag stays as it is; an unknown side is
    // ignored.
    if (side == FShownSide || (side != Front && side != Back))
        return;
    FShownSide = side;
    emit ShownSideChanged(side);
}

bool TCardDocument::SideDesigned(int side) const
{
    // A new picture is not encoded until Save, so its flag makes the side count as designed before
    // that.
    return Side(side).Designed() || FPictureChanged[side == Back];
}

void TCardDocument::SetModified(bool modified)
{
    if (modified == FModified)
        return;
    FModified = modified;
    emit ModifiedChanged(modified);
}

TCardFieldSettings &TCardDocument::Field(int row)
{
    // The reference returned is good only until the list changes: adding or removing a field can
    // move the entries. The message counts rows from 1, so row 0 is reported as row 1.
    QList<TCardFieldSettings> &fields = ShownSideDesign().fields;
    if (row < 0 || row >= fields.size())
        throw Exception(
            QStringLiteral("The card has no field in row %1. Choose the field again.").arg(row + 1));
    return fields[row];
}

void TCardDocument::FieldEdited(int row)
{
    emit FieldChanged(FShownSide, row);
    SetModified(true);
}

int TCardDocument::AddField(const QString &kind, const std::optional<QRectF> &frame)
{
    TCardSideDesign &side = ShownSideDesign();
    QList<QRectF> taken;
    // Only the shown side's frames count; a field on the other side takes up no room here.
    for (const TCardFieldSettings &field : side.fields)
        taken << field.rec;
    // Each new field where it can be seen and grabbed, not under another.
    const QSizeF size(NewFieldWidth, NewFieldHeight);
    const QRectF free(TFrameGeometry::FreePlace(size, CardLayout::CardSize(side.orientation), taken), size);
    // A frame given by the caller is used unchanged, even over another field; the free place
    // serves only when there is none.
    TCardFieldSettings field{kind, QString(), frame.value_or(free), {}};
    field.txt.FontFamily = DefaultFontFamily();
    side.fields << field;
    const int row = int(side.fields.size()) - 1;
    emit FieldAdded(FShownSide, row);
    // A field with no kind yet is the grid's new row: the template changes once it has one.
    if (!kind.isEmpty())
        SetModified(true);
    return row;
}

void TCardDocument::RemoveField(int row)
{
    // Read before the removal, while the row still exists; Field also rejects a bad row here,
    // before removeAt gets it. Dropping a field without a kind leaves the flag alone, matching
    // AddField, which did not raise it.
    const bool kindless = Field(row).camp.isEmpty();
    ShownSideDesign().fields.removeAt(row);
    emit FieldRemoved(FShownSide, row);
    if (!kindless)
        SetModified(true);
}

void TCardDocument::SetFieldKind(int row, const QString &kind)
{
    TCardFieldSettings &field = Field(row);
    if (field.camp == kind)
        return;
    // Giving a new row its first kind also passes here, so this is where such a row begins to
    // count as a change.
    field.camp = kind;
    // Only the free texts and the codes hold a text of their own.
    if (!CardKind::HasFreeText(kind))
        field.text.clear();
    FieldEdited(row);
}

void TCardDocument::SetField(int row, const TCardFieldSettings &field)
{
    TCardFieldSettings &stored = Field(row);
    // Equal values end without a signal, so a listener that writes back what it has just been told
    // does not start an endless exchange.
    if (stored.camp == field.camp && stored.text == field.text && stored.rec == field.rec &&
        stored.txt == field.txt)
        return;
    stored = field;
    FieldEdited(row);
}

// The member pointer selects the part of the field to compare and replace, so text, frame and
// style share one rule: no signal and no modified flag for an equal value.
template <typename T>
void TCardDocument::SetFieldMember(int row, T TCardFieldSettings::*member, const T &value)
{
    TCardFieldSettings &field = Field(row);
    if (field.*member == value)
        return;
    field.*member = value;
    FieldEdited(row);
}

void TCardDocument::SetFieldText(int row, const QString &text)
{
    SetFieldMember(row, &TCardFieldSettings::text, text);
}

void TCardDocument::SetFieldRect(int row, const QRectF &rect)
{
    SetFieldMember(row, &TCardFieldSettings::rec, rect);
}

void TCardDocument::SetFieldStyle(int row, const TTextSettings &style)
{
    SetFieldMember(row, &TCardFieldSettings::txt, style);
}

void TCardDocument::SetBackground(const QImage &picture)
{
    ShownSideDesign().background = BoundedPicture(picture);
    // From here on storedBackground no longer matches the picture; the flag tells Save to encode
    // it again. Pictures are not compared, so setting the same one again counts as a change too.
    FPictureChanged[FShownSide == Back] = true;
    emit SideChanged(FShownSide);
    SetModified(true);
}

void TCardDocument::SetOrientation(const QString &orientation)
{
    if (ShownSideDesign().orientation == orientation)
        return;
    ShownSideDesign().orientation = orientation;
    emit SideChanged(FShownSide);
    SetModified(true);
}

TCardDocument::TState TCardDocument::State() const
{
    // The picture flags belong to the snapshot: without them, a restored picture could be saved
    // with the text of another one.
    return {FDesign, FShownSide, {FPictureChanged[Front], FPictureChanged[Back]}};
}

void TCardDocument::Restore(const TState &state)
{
    FDesign = state.design;
    FShownSide = state.shownSide;
    FPictureChanged[Front] = state.pictureChanged[Front];
    FPictureChanged[Back] = state.pictureChanged[Back];
    // The snapshot does not say whether it equals the stored template, so a restored design counts
    // as unsaved.
    emit DesignReset();
    SetModified(true);
}

std::optional<std::pair<int, int>> TCardDocument::DuplicateRows() const
{
    const QList<TCardFieldSettings> &fields = Shown().fields;
    // Answers the first pair with the lower row first: kinds name, photo, name give {0, 2}. Only
    // the shown side is compared.
    for (int a = 0; a < fields.size(); ++a)
        for (int b = a + 1; b < fields.size(); ++b)
            if (fields[a].camp == fields[b].camp)
                return std::pair{a, b};
    return std::nullopt;
}

bool TCardDocument::NameFree(const QString &name) const
{
    return !name.trimmed().isEmpty() && !FDDBB.CardsRead().contains(name);
}

void TCardDocument::ResetTo(TCardDesign design)
{
    FDesign = std::move(design);
    FShownSide = Front;
    FPictureChanged[Front] = FPictureChanged[Back] = false;
    FModified = false;
    // Sent once every member is in place, so listeners read the new design and not a mixture.
    emit DesignReset();
    // Sent without a comparison, unlike in SetModified, so listeners hear the state of the new
    // design even if the flag was already clear.
    emit ModifiedChanged(false);
}

void TCardDocument::New(const QString &name)
{
    ResetTo({name, BlankSide(), BlankSide()});
}

TCardLoadReport TCardDocument::Load(const QString &name)
{
    TCardLoadReport report;
    TCardDesign design;
    try {
        design = FDDBB.CardDesignRead(name, report.failures);
    } catch (const Exception &e) {
        report.failures << e.Message();
        // An unreadable template still opens, blank and under the requested name; the caller
        // learns of it from the report only.
        design = {name, BlankSide(), BlankSide()};
    }
    // A frame off the card could never be dragged back.
    report.movedOntoCard =
        CardLayout::BringOntoCard(design.front.fields, CardLayout::CardSize(design.front.orientation));
    // The frames are moved in the local design before ResetTo, so listeners see the corrected
    // places and the document starts out unmodified.
    for (const QString &kind :
         CardLayout::BringOntoCard(design.back.fields, CardLayout::CardSize(design.back.orientation)))
        report.movedOntoCard << kind + " on the back";
    ResetTo(std::move(design));
    return report;
}

void TCardDocument::Save()
{
    // Work is done on a copy, so a failed save leaves the design and its picture flags as they
    // were and a later Save encodes the same pictures again.
    TCardDesign stored = FDesign;
    try {
        // Encoding is the slow part of a save: only a changed picture is encoded again.
        for (int side : {Front, Back}) {
            TCardSideDesign &design = side == Back ? stored.back : stored.front;
            if (FPictureChanged[side == Back])
                design.storedBackground = ImageToBase64(design.background);
        }
        FDDBB.CardDesignSave(stored);
    } catch (const Exception &e) {
        throw Exception("The card template \"" + FDesign.name +
                        "\" was not saved; the stored one is unchanged. " + e.Message());
    }
    // Only a stored save makes the pictures' texts the stored ones.
    FDesign.front.storedBackground = stored.front.storedBackground;
    FDesign.back.storedBackground = stored.back.storedBackground;
    FPictureChanged[Front] = FPictureChanged[Back] = false;
    SetModified(false);
}

void TCardDocument::SaveAs(const QString &name)
{
    const QString previous = FDesign.name;
    // Save writes under the design's own name, so the new name has to be in place first.
    FDesign.name = name;
    try {
        Save();
    } catch (const Exception &) {
        // The design is still the template it was before.
        FDesign.name = previous;
        // Passes on the exception from Save, whose message already names the template that could
        // not be written.
        throw;
    }
    emit NameChanged(name);
}

bool TCardDocument::Delete(TCardLoadReport &next)
{
    next = {};
    // A copy, because Load below replaces FDesign together with its name.
    const QString name = FDesign.name;
    const bool deleted = FDDBB.CardDelete(name);
    QStringList left;
    try {
        left = FDDBB.CardsRead();
    } catch (const Exception &e) {
        // With the list unreadable, left stays empty and the default template is loaded instead.
        next.failures << e.Message();
    }
    // After a failed deletion the name may still be listed; taking it out keeps Load from opening
    // the same template again.
    left.removeAll(name);
    const TCardLoadReport loaded = Load(left.isEmpty() ? DefaultCardName : left.first());
    // Appended, not assigned, so a failure to read the list stays in the report beside those of
    // the load.
    next.failures << loaded.failures;
    next.movedOntoCard = loaded.movedOntoCard;
    return deleted;
}

QString TCardDocument::LastCard()
{
    const QString name = TAPIRegistry::GetString(SettingsFolder, Setting::LastCard.Name);
    // The name is not checked against the database here; Load copes with one that cannot be read.
    return name.isEmpty() ? DefaultCardName : name;
}

void TCardDocument::RememberAsLastCard() const
{
    // Neither Load nor Save calls this, so the caller decides which template opens next time.
    TAPIRegistry::SetString(SettingsFolder, Setting::LastCard.Name, FDesign.name);
}
