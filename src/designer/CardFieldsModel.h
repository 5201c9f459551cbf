#pragma once

#include "canvas/Icons.h"
#include "card/CardDesign.h"
#include "card/Placeholders.h"

#include <QAbstractTableModel>
#include <QList>
#include <functional>

class TCardDocument;

// The fields grid's rows over the card document: the fields of the side shown in their order, and
// one empty row after them, where a new field's kind is chosen. Only the kind is edited here (the
// free text has its own editor); a chosen kind goes to OnKindChosen. Rows follow the document's
// signals, so the grid shows what the document holds whoever changed it.
class TCardFieldsModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum TColumn
    {
        ColKind,
        ColText,
        ColDelete,
        ColGlyph,
        ColumnCount
    };
    // Glyph indexes of the screen's image list.
    static constexpr int GlyphDelete = 0;
    static constexpr int GlyphPhoto = 3;
    static constexpr int GlyphFree = 4;
    // A glyph cell's image-list index as text, "" for none.
    static constexpr int GlyphRole = Qt::UserRole;

    // valueOf gives a data field's value for the user shown.
    TCardFieldsModel(TCardDocument &document, TPlaceholderValue valueOf, QObject *parent = nullptr);

    void SetGlyphs(const TImageList &glyphs, int problemGlyph);
    // The user shown changed: every data field's text follows.
    void ValuesChanged();
    // Why the code of a row cannot be drawn readably; empty when it can.
    void SetProblem(int row, const QString &problem);

    std::function<void(int row, const QString &kind)> OnKindChosen;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

private:
    struct TRow
    {
        TCardFieldSettings field;
        QString problem;
    };

    void Reset();
    void Added(int side, int row);
    void Removed(int side, int row);
    void Changed(int side, int row);
    QString Text(const TCardFieldSettings &field) const;
    QString Glyph(int row, int column) const;

    TCardDocument &FDocument;
    TPlaceholderValue FValueOf;
    TImageList FGlyphs{QStringList()};
    int FProblemGlyph = -1;
    // The document's rows as last told, so that a change is told before the rows show it.
    QList<TRow> FRows;
    // While a field takes the empty row, the new empty row after it is told first.
    bool FNewEmptyRow = false;
};
