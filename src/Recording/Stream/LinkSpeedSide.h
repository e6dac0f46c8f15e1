#pragma once

// Which side of a stream's link is slow: this computer's own connection, the stream's link, or not
// known.
enum class LinkSide { coachsConnection, streamsLink, undecided };
