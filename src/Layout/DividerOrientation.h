#pragma once

// A vertical divider is a tall bar between the columns, dragged sideways; a horizontal divider is a
// wide bar between the rows, dragged up and down.
enum class DividerOrientation {
    horizontal,
    vertical,
};
