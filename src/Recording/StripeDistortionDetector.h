#pragma once

#include <QString>

#include <optional>

struct AVFrame;

// Decides from one picture whether a capture device delivers a corrupted picture: combed (striped:
// neighbouring lines differ strongly while lines two apart match) or tripled (ghosted: the picture
// repeats every third of its width). Pure and cheap: it compares a sparse grid of at most about
// 72 rows by 128 columns, whatever the resolution, and allocates nothing. Any thread.
namespace StripeDistortionDetector {

// The mean luma differences between each sampled pixel and the one a third or half of the width to
// its right, one, two or a fifth of the height (at least 3) lines below, and the decision they give.
struct Verdict {
    double dxThird = 0;
    double dxHalf = 0;
    double dy1 = 0;
    double dy2 = 0;
    double dyFar = 0; // reported only
    bool tripled = false;
    bool combed = false;

    bool isDistorted() const { return tripled || combed; }
    // "dx⅓=3.2 dx½=41.0 dy1=12.5 dy2=11.9 dyFar=30.1 → TRIPLED" (TRIPLED, else COMBED, else clean).
    QString logLine() const;
};

// The verdict of a picture in 32-bit BGRA (bytes blue, green, red, alpha); none for any other pixel
// format, a picture without pixels or one smaller than 12 x 12.
std::optional<Verdict> analyze(const AVFrame& picture);

// The decision on the five measures: tripled when dxHalf >= 8 and dxThird <= dxHalf / 4; combed when
// dy1 >= 10 and 2.5 x max(dy2, 0.5) <= dy1.
Verdict decide(double dxThird, double dxHalf, double dy1, double dy2, double dyFar);

} // namespace StripeDistortionDetector
