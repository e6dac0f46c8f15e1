#pragma once

#include <QFrame>
#include <QList>
#include <QTimer>
#include <QUrl>

#include <functional>

class QLabel;
class QPushButton;

// A note at the bottom of a window when a long job has written files (an export, a recording): what
// was written and in which folder, with "Show in Folder" and a close button. It stays until closed,
// replaced by the next note, or after kShownMs; while the pointer is over it, it stays. A host has at
// most one. Main thread only.
class FinishedFileNotice : public QFrame {
    Q_OBJECT
public:
    static constexpr int kShownMs = 20000;

    // Shows `headline` ("Export finished") with `note` (what the job did, when it says more than its
    // files) and the files' place below it over `host`; "Show in Folder" calls `reveal` with the files.
    // Null without a host or without files.
    static FinishedFileNotice* show(QWidget* host, const QString& headline, const QList<QUrl>& files,
                                    std::function<void(const QList<QUrl>&)> reveal, const QString& note = {});
    // The note shown over `host` now, or null.
    static FinishedFileNotice* current(const QWidget* host);
    // "“game.mp4” is in /home/coach/Movies." or "3 files are in /home/coach/Movies.": the sentence
    // the note shows below its headline.
    static QString placeText(const QList<QUrl>& files);

    QString headline() const;
    QString detail() const;
    QPushButton* showButton() const { return m_showButton; }
    QPushButton* closeButton() const { return m_closeButton; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    explicit FinishedFileNotice(QWidget* host);
    void place();
    bool eventFilter(QObject* watched, QEvent* event) override;

    QLabel* m_headline = nullptr;
    QLabel* m_detail = nullptr;
    QPushButton* m_showButton = nullptr;
    QPushButton* m_closeButton = nullptr;
    QList<QUrl> m_files;
    std::function<void(const QList<QUrl>&)> m_reveal;
    QTimer m_hideTimer;
};
