#pragma once

// What a modifier-key drag of tag instances does; no chord held is an empty optional.
enum class TrackDragChord {
    toStack,   // hand the tags to the stack
    slide,     // move them in time by one common offset
    copyToRow, // copy them onto the row where the drag ends
};
