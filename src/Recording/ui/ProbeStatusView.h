#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QTimer;

// The status line under a stream address: a spinner while a check runs, a check mark and the stream's
// summary when it passed, a red mark and the failure text when it failed, and a three-paragraph
// waiting text while the panel retries a stream that is not up yet. Hidden while cleared. Main thread.
class ProbeStatusView : public QWidget {
    Q_OBJECT
public:
    enum class Shown { nothing, checking, waiting, success, failure };

    explicit ProbeStatusView(QWidget* parent = nullptr);

    void showChecking(const QString& text);
    void showSuccess(const QString& text);
    void showFailure(const QString& text);
    // Headline and reason in the secondary colour, then the attempts line in small digits.
    void showWaiting(const QString& headline, const QString& reason, const QString& meta);
    void clear();

    Shown shown() const { return m_shown; }
    // What the line says, paragraphs joined by line breaks.
    const QString& text() const { return m_plainText; }
    QString mark() const;
    bool isSpinning() const;

private:
    void show(Shown shown, const QString& mark, const QString& plainText, const QString& richText);

    QLabel* m_spinner = nullptr;
    QLabel* m_icon = nullptr;
    QLabel* m_label = nullptr;
    QTimer* m_spinTimer = nullptr;
    int m_spinStep = 0;
    Shown m_shown = Shown::nothing;
    QString m_plainText;
};
