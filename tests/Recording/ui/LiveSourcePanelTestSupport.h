#pragma once

// Shared by the live-source panel's tests: a secret store in memory (one that can refuse), a network
// camera whose checks the test answers, and a fixture with a clean slate of remembered choices.

#include "Platform/UserDefaults.h"
#include "Recording/CredentialStore.h"
#include "Recording/SavedStreamFeed.h"
#include "Recording/ui/LiveSourcePanel.h"

#include <QMap>
#include <QTest>

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>

namespace LiveSourcePanelTest {

class FakeCredentialStore : public CredentialStore {
public:
    bool refuses = false;
    QMap<QString, QString> items;
    std::optional<QString> password(const QString& account) override {
        return items.contains(account) ? std::optional<QString>(items.value(account)) : std::nullopt;
    }
    bool writePassword(const QString& account, const QString& password, QString* error) override {
        if (refuses) {
            *error = QStringLiteral("no secret service");
            return false;
        }
        items.insert(account, password);
        return true;
    }
    void deletePassword(const QString& account) override { items.remove(account); }
};

// The network camera's side of a stream check, answered by the test: each check waits until the test
// hands it an answer, or until it is abandoned. Shared with the checks' threads, which may outlive
// the panel.
class FakeNetworkCamera {
public:
    using Answer = std::variant<StreamProbe::RtspStart, StreamError>;

    static StreamProbe::RtspCheck seam(const std::shared_ptr<FakeNetworkCamera>& camera) {
        return [camera](const QUrl&, const std::optional<RTSPCredentials>& login, double,
                        const std::function<bool()>& cancelled,
                        const std::function<void(double)>& onFrameRate) -> Answer {
            std::unique_lock lock(camera->m_lock);
            ++camera->m_started;
            camera->m_lastLogin = login;
            camera->m_onFrameRate = onFrameRate;
            while (camera->m_answers.empty()) {
                if (!camera->m_ignoresCancel && cancelled()) {
                    ++camera->m_abandoned;
                    return StreamError::cancelled();
                }
                camera->m_changed.wait_for(lock, std::chrono::milliseconds(10));
            }
            Answer answer = camera->m_answers.front();
            camera->m_answers.pop_front();
            ++camera->m_answered;
            return answer;
        };
    }
    // A camera that answers even a check the panel abandoned (its answer arrives late).
    void ignoreCancelling() {
        std::lock_guard lock(m_lock);
        m_ignoresCancel = true;
    }
    void answer(Answer next) {
        std::lock_guard lock(m_lock);
        m_answers.push_back(std::move(next));
        m_changed.notify_all();
    }
    int started() const {
        std::lock_guard lock(m_lock);
        return m_started;
    }
    int answered() const {
        std::lock_guard lock(m_lock);
        return m_answered;
    }
    int abandoned() const {
        std::lock_guard lock(m_lock);
        return m_abandoned;
    }
    std::optional<RTSPCredentials> lastLogin() const {
        std::lock_guard lock(m_lock);
        return m_lastLogin;
    }
    // What the check measures after it answered; delivered on the main thread.
    void measureFrameRate(double rate) {
        std::function<void(double)> deliver;
        {
            std::lock_guard lock(m_lock);
            deliver = m_onFrameRate;
        }
        deliver(rate);
    }

private:
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<Answer> m_answers;
    int m_started = 0;
    int m_answered = 0;
    int m_abandoned = 0;
    std::optional<RTSPCredentials> m_lastLogin;
    std::function<void(double)> m_onFrameRate;
    bool m_ignoresCancel = false;
};

inline const StreamProbe::RtspStart kPicture{1280, 720, true};
// Generous: the checks run on threads of their own, on a loaded machine.
inline constexpr int kWaitMs = 10000;

class Fixture : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* key : {"ZentuSavedStreamFeeds", "zentu.live.videoDeviceID", "zentu.live.audioUID",
                                "zentu.live.quality", "ZentuLiveSourceMode", "ZentuLastStreamURL"})
            Platform::UserDefaults::standard().remove(QString::fromLatin1(key));
        CredentialStore::setShared(store);
    }
    void TearDown() override { CredentialStore::setShared(nullptr); }
    // A panel whose network-camera checks the test answers, on `mode`.
    std::unique_ptr<LiveSourcePanel> panelOn(LiveSourcePanel::Mode mode) {
        auto panel = std::make_unique<LiveSourcePanel>(cameras, microphones);
        panel->rtspCheck = FakeNetworkCamera::seam(camera);
        panel->retryIntervalMs = 20;
        panel->cameraListProvider = [this] { return cameras; };
        panel->switchMode(mode);
        return panel;
    }
    std::unique_ptr<LiveSourcePanel> streamPanel() { return panelOn(LiveSourcePanel::Mode::link); }
    bool waitFor(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, kWaitMs); }
    // Checks what the panel's face holds and lets the camera answer with a picture.
    bool verify(LiveSourcePanel& panel) {
        const int before = camera->started();
        panel.startButton()->click();
        if (!waitFor([&] { return camera->started() == before + 1; }))
            return false;
        camera->answer(kPicture);
        return waitFor([&] { return panel.probeState() == LiveSourcePanel::ProbeState::verified; });
    }
    QByteArray storedFeedsJSON() const {
        return Platform::UserDefaults::standard()
            .data(QStringLiteral("ZentuSavedStreamFeeds"))
            .value_or(QByteArray());
    }

    std::shared_ptr<FakeNetworkCamera> camera = std::make_shared<FakeNetworkCamera>();
    std::shared_ptr<FakeCredentialStore> store = std::make_shared<FakeCredentialStore>();
    LiveSourcePanel::Devices cameras = {
        {Platform::Media::CaptureDevice::Kind::camera, "stand-in:a", "Field Camera"},
        {Platform::Media::CaptureDevice::Kind::camera, "stand-in:b", "Bench Camera"}};
    LiveSourcePanel::Devices microphones = {
        {Platform::Media::CaptureDevice::Kind::microphone, "mic:1", "Desk Mic"},
        {Platform::Media::CaptureDevice::Kind::microphone, "mic:2", "Field Camera Audio"},
        {Platform::Media::CaptureDevice::Kind::microphone, "mic:3", "Bench Camera Audio"}};
};

} // namespace LiveSourcePanelTest
