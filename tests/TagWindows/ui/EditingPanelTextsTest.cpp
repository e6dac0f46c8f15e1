// The tag editor's segment titles show whole in its narrow column.
#include "TagWindows/ui/EditingPanelView.h"
#include "TagWindows/ui/SegmentedControl.h"

#include <QFontMetrics>
#include <gtest/gtest.h>

TEST(EditingPanelTexts, EverySegmentTitleFitsItsSegment) {
    EditingPanelView panel;
    panel.updateForKind(false); // a tag button: its behaviour shows
    for (SegmentedControl* control : {panel.kindSegment(), panel.behaviorSegment()}) {
        ASSERT_GT(control->width(), 0);
        const QFontMetrics metrics(control->font());
        int right = 0;
        for (int index = 0; index < control->segmentCount(); ++index) {
            const QString& title = control->segments().at(index);
            const QRect segment = control->segmentRect(index);
            SCOPED_TRACE(title.toStdString());
            EXPECT_EQ(segment.left(), right) << "segments follow each other";
            // The title is drawn inside the segment inset by 1.5 px on each side.
            EXPECT_LE(metrics.horizontalAdvance(title), segment.width() - 3);
            right = segment.right() + 1;
        }
        EXPECT_EQ(right, control->width()) << "the segments fill the control";
    }
}
