/*
 * Offers the fields of the shown card side as grid rows, with one empty row after them. FRows is
 * the model's own copy: the document's signals change it between the begin and end calls the views
 * need, and data() answers from it, asking the value callback for data fields at each reading. An
 * edit goes the other way round: setData writes nothing here but hands the kind to OnKindChosen,
 * and the grid changes when the document signals back. Changes of the hidden side are ignored,
 * since Reset copies a side when it comes to be shown.
 */
#include "designer/CardFieldsModel.h"

#include "canvas/PlainText.h"
#include "card/CardRenderer.h"
#include "designer/CardDocument.h"

#include <QBrush>

TCardFieldsModel::TCardFieldsModel(TCardDocument &document, TPlaceholderValue valueOf, QObject *parent)
    : QAbstractTableModel(parent), FDocument(document), FValueOf(std::move(valueOf))
{
    connect(&document, &TCardDocument::DesignReset, this, &TCardFieldsModel::Reset);
    connect(&document, &TCardDocument::ShownSideChanged, this, &TCardFieldsModel::Reset);
    connect(&document, &TCardDocument::FieldAdded, this, &TCardFieldsModel::Added);
    connect(&document, &TCardDocument::FieldRemoved, this, &TCardFieldsModel::Removed);
    connect(&document, &TCardDocument::FieldChanged, this, &TCardFieldsModel::Changed);
    Reset();
}

void TCardFieldsModel::SetGlyphs(const TImageList &glyphs, int problemGlyph)
{
    FGlyphs = glyphs;
    FProblemGlyph = problemGlyph;
    // The empty row has no glyph and is left out; without fields the last index would be row -1,
    // which is no valid index.
    if (!FRows.isEmpty())
        emit dataChanged(index(0, 0), index(int(FRows.size()) - 1, ColumnCount - 1), {Qt::DecorationRole});
}

void TCardFieldsModel::ValuesChanged()
{
    if (!FRows.isEmpty())
        emit dataChanged(index(0, ColText), index(int(FRows.size()) - 1, ColText));
}

void TCardFieldsModel::SetProblem(int row, const QString &problem)
{
    // The empty row is refused too, as it has no entry in FRows. The same problem again tells the
    // views nothing.
    if (row < 0 || row >= FRows.size() || FRows[row].problem == problem)
        return;
    FRows[row].problem = problem;
    emit dataChanged(index(row, ColText), index(row, ColText));
}

void TCardFieldsModel::Reset()
{
    beginResetModel();
    // Problems start empty here; whoever finds them has to report them again after a reset.
    FRows.clear();
    for (const TCardFieldSettings &field : FDocument.Shown().fields)
        FRows.append({field, QString()});
    endResetModel();
}

void TCardFieldsModel::Added(int side, int row)
{
    if (side != FDocument.ShownSide())
        return;
    const TRow added{FDocument.Shown().fields[row], QString()};
    if (row == FRows.size()) {
        // The empty row becomes the field and a new empty row follows: a kind editor open on
        // that row stays on the field.
        beginInsertRows({}, row + 1, row + 1);
        // With two fields the views know 3 rows. The flag makes it 2 + 2 = 4 while the insertion
        // is told; after the append and the cleared flag it is 3 + 1, still 4, so the count the
        // views were told stays true.
        FNewEmptyRow = true;
        endInsertRows();
        FRows.append(added);
        FNewEmptyRow = false;
        emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
        return;
    }
    beginInsertRows({}, row, row);
    FRows.insert(row, added);
    endInsertRows();
}

void TCardFieldsModel::Removed(int side, int row)
{
    if (side != FDocument.ShownSide())
        return;
    beginRemoveRows({}, row, row);
    FRows.removeAt(row);
    endRemoveRows();
}

void TCardFieldsModel::Changed(int side, int row)
{
    if (side != FDocument.ShownSide())
        return;
    // A copy, because the next assignment overwrites the row. The row's problem is kept until
    // SetProblem changes it.
    const TCardFieldSettings before = FRows[row].field;
    const TCardFieldSettings &now = FDocument.Shown().fields[row];
    FRows[row].field = now;
    // A frame that only moved shows nothing new in the grid: it is not repainted at each step of a drag.
    if (now.rec.size() == before.rec.size() && now.camp == before.camp && now.text == before.text &&
        now.txt == before.txt)
        return;
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

int TCardFieldsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(FRows.size()) + (FNewEmptyRow ? 2 : 1);
}

int TCardFieldsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString TCardFieldsModel::Text(const TCardFieldSettings &field) const
{
    // A photo shows a fixed word, a free text or code its stored text with the placeholders
    // unreplaced, and a data field its value for the user shown. Nothing is cached, so
    // ValuesChanged has only to ask for a repaint.
    if (field.camp == CardKind::Photo)
        return CardKind::ShowPhoto;
    return CardKind::HasFreeText(field.camp) ? field.text : KindValue(field.camp, FValueOf);
}

QString TCardFieldsModel::Glyph(int row, int column) const
{
    if (row >= FRows.size())
        return {};
    const QString &kind = FRows[row].field.camp;
    if (column == ColDelete)
        return QString::number(GlyphDelete);
    if (column != ColGlyph)
        return {};
    if (kind == CardKind::Photo)
        return QString::number(GlyphPhoto);
    return CardKind::HasFreeText(kind) ? QString::number(GlyphFree) : QString();
}

QVariant TCardFieldsModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int row = index.row();
    const int column = index.column();
    const bool field = row < FRows.size();
    const QString problem = field ? FRows[row].problem : QString();
    switch (role) {
    case Qt::DisplayRole:
    // Both roles answer alike, so a kind editor opens with the kind the cell shows.
    case Qt::EditRole:
        if (!field)
            return QString();
        if (column == ColKind)
            return FRows[row].field.camp;
        return column == ColText ? Text(FRows[row].field) : QString();
    case GlyphRole:
        return Glyph(row, column);
    case Qt::DecorationRole: {
        const QString glyph = Glyph(row, column);
        if (!glyph.isEmpty())
            return FGlyphs.Icon(glyph.toInt());
        if (column == ColText && !problem.isEmpty() && FProblemGlyph >= 0)
            return FGlyphs.Icon(FProblemGlyph);
        return {};
    }
    case Qt::ToolTipRole:
        return column == ColText && !problem.isEmpty() ? QVariant(PlainToolTip(problem)) : QVariant();
    case Qt::ForegroundRole:
        return column == ColText && !problem.isEmpty() ? QVariant(QBrush(Qt::red)) : QVariant();
    default:
        return {};
    }
}

QVariant TCardFieldsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return QAbstractTableModel::headerData(section, orientation, role);
    return section == ColKind   ? QStringLiteral("Fields")
           : section == ColText ? QStringLiteral("Text")
                                : QString();
}

Qt::ItemFlags TCardFieldsModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // This holds for the empty row as well, where the kind of a new field is chosen.
    return index.column() == ColKind ? flags | Qt::ItemIsEditable : flags;
}

bool TCardFieldsModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || index.column() != ColKind ||
        !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) ||
        !OnKindChosen)
        return false;
    // The row may be the empty one, equal to the number of fields. True means that the kind was
    // handed over, not that the document took it.
    OnKindChosen(index.row(), value.toString());
    return true;
}
