#pragma once

#include <QString>
#include <deque>
#include <optional>
#include <utility>

// The design's steps back and forth: each step is the design before and after a change, with
// what the change was, so the buttons can tell what they will undo or redo. The oldest steps
// go beyond the limit; a new change drops the steps that were undone.
template <class TState> class TDesignHistory
{
public:
    static constexpr int Limit = 100;

    // A design that starts over (loaded, new): nothing to undo or redo.
    void Reset(TState current)
    {
        FCurrent = std::move(current);
        FUndo.clear();
        FRedo.clear();
    }
    const TState &Current() const { return FCurrent; }
    // The design became after by the change named what.
    void Record(const QString &what, TState after)
    {
        FUndo.push_back({what, FCurrent});
        FCurrent = std::move(after);
        FRedo.clear();
        while (int(FUndo.size()) > Limit)
            FUndo.pop_front();
    }
    bool CanUndo() const { return !FUndo.empty(); }
    bool CanRedo() const { return !FRedo.empty(); }
    QString UndoText() const { return CanUndo() ? FUndo.back().what : QString(); }
    QString RedoText() const { return CanRedo() ? FRedo.back().what : QString(); }
    // The design to show one step back or forth; none when there is no step.
    std::optional<TState> Undo() { return Step(FUndo, FRedo); }
    std::optional<TState> Redo() { return Step(FRedo, FUndo); }

private:
    struct TStep
    {
        QString what;
        TState state;
    };

    std::optional<TState> Step(std::deque<TStep> &from, std::deque<TStep> &to)
    {
        if (from.empty())
            return std::nullopt;
        TStep step = std::move(from.back());
        from.pop_back();
        to.push_back({step.what, std::move(FCurrent)});
        FCurrent = std::move(step.state);
        return FCurrent;
    }

    TState FCurrent{};
    std::deque<TStep> FUndo, FRedo;
};
