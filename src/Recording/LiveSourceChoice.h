#pragma once

#include "Recording/LiveCaptureQuality.h"
#include "Recording/RTSP/RTSPAuth.h"

#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

// What the live-source panel hands the window: a camera with its microphone and quality, or a stream
// address with its login.
struct LiveSourceChoice {
    enum class Kind { device, stream };
    Kind kind = Kind::device;
    // device
    std::optional<QString> videoID;
    std::optional<QString> audioUID;
    LiveCaptureQuality quality = LiveCaptureQuality::p720f30;
    // stream
    QUrl url;
    std::optional<RTSPCredentials> credentials;
    std::optional<QUuid> feedID;
    bool verified = false;
};

// A typed stream address and the login fields next to it. A login written into the address
// ("rtsp://coach:secret@cam/live") moves out of it: the address keeps no user information, and the
// user name and password it carried fill the fields that were left empty.
struct StreamAddress {
    QUrl url; // without user information; invalid when the text is not an address
    std::optional<RTSPCredentials> credentials;

    static StreamAddress parse(const QString& text, const QString& username, const QString& password);
};
