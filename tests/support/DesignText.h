/*
 * Writes the shown side, then each side's orientation, picture, change mark and fields in a fixed
 * order, so that equal states give equal text.
 */
#pragma once

#include "designer/CardDocument.h"

#include <string>

// What a document's state holds, as text, so that two states compare and a difference shows.
inline std::string DesignText(const TCardDocument::TState &state)
{
    std::string text = "side " + std::to_string(state.shownSide);
    int index = 0;
    for (const TCardSideDesign *side : {&state.design.front, &state.design.back}) {
        // The cache key tells whether two states share the same picture data; equal pixels loaded
        // separately get different keys. The index moves with the loop, 0 for front and 1 for
        // back.
        text += " | " + side->orientation.toStdString() + " picture " +
                std::to_string(side->background.cacheKey()) +
                (state.pictureChanged[index++] ? " changed" : "");
        for (const TCardFieldSettings &f : side->fields)
            text += " [" + f.camp.toStdString() + " '" + f.text.toStdString() + "' " +
                    std::to_string(f.rec.x()) + "," + std::to_string(f.rec.y()) + " " +
                    std::to_string(f.rec.width()) + "x" + std::to_string(f.rec.height()) +
                    (f.txt.Italic ? " italic" : "") + (f.txt.Bold ? " bold" : "") + "]";
    }
    return text;
}
