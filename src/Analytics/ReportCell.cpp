/*
 * Holds one shared blank cell, built on the first call and returned by reference.
 */
#include "Analytics/ReportCell.h"

const ReportCell& ReportCell::empty() {
    static const ReportCell cell;
    return cell;
}
