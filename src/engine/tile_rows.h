// The series the engine's fast steps write through a tile on the stack, one
// row each, and the input copies after them: the one-bar steps and the lanes
// copy their tiles out to the store in this one order.
#pragma once

#include "engine/store.h"

namespace rarere {

enum TileRow : int {
    rowHS,
    rowLS,
    rowHsRef,
    rowLsRef,
    rowS1,
    rowLLS,
    rowHHS,
    rowUS,
    rowDS,
    rowUPP,
    rowUDD,
    rowP0,
    rowP1,
    kTileRows
};
// Every series a tile writes: its rows, in row order, then the input copies.
constexpr int kTileSeries = kTileRows + 5;
constexpr SeriesId kTileSeriesIds[kTileSeries] = {
    HS, LS, hsRef, lsRef, S1, LLS, HHS, US, DS, UPP, UDD, P0, P1, lowCopy, highCopy, low2, high2, closeCopy};

}  // namespace rarere
