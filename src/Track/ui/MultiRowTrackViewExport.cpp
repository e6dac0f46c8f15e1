// Handing the selected tags to the movie exporter, and its reports back to the owner.
#include "Platform/HandOver.h"
#include "Track/TrackSelectionExporter.h"
#include "Track/ui/MultiRowTrackView.h"

#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <algorithm>

void MultiRowTrackView::setExportManager(std::shared_ptr<TrackSelectionExporter> exporter) {
    m_exportManager = std::move(exporter);
    if (!m_exportManager) {
        return;
    }
    // The exporter may report from its own threads: each report is queued onto the view's thread.
    QPointer<MultiRowTrackView> self(this);
    m_exportManager->onExportProgress = [self](double fraction) {
        if (self) {
            self->handleExportProgress(fraction);
        }
    };
    m_exportManager->onExportCompleted = [self](const QUrl& movie) {
        if (self) {
            self->handleExportCompleted(movie);
        }
    };
    m_exportManager->onExportError = [self](const QString& message) {
        if (self) {
            self->handleExportError(message);
        }
    };
}

void MultiRowTrackView::handleExportRequest(const std::vector<VideoTag>& tags) {
    if (!m_videoURL) {
        showExportError(QStringLiteral("No video loaded"));
        return;
    }
    if (!m_exportManager) {
        return; // the owner keeps the export button disabled until there is an exporter
    }
    m_exportManager->videoURL = m_videoURL;
    m_exportManager->isMultiSourceTimeline = sources().isMultiSource();
    QPointer<MultiRowTrackView> self(this);
    m_exportManager->sourceURLResolver = [self](const QString& key) -> std::optional<QUrl> {
        return self && self->sourceURLResolver ? self->sourceURLResolver(key) : std::nullopt;
    };
    m_exportManager->exportSelectedTags(tags);
}

void MultiRowTrackView::handleExportProgress(double fraction) {
    QPointer<MultiRowTrackView> self(this);
    Platform::invokeOn(
        this,
        [self, fraction] {
            if (self && self->onExportProgressUpdated) {
                self->onExportProgressUpdated(fraction);
            }
        },
        Qt::QueuedConnection);
}

void MultiRowTrackView::handleExportCompleted(const QUrl& movie) {
    QPointer<MultiRowTrackView> self(this);
    Platform::invokeOn(
        this,
        [self, movie] {
            if (self && self->onExportFinished) {
                self->onExportFinished(movie);
            }
        },
        Qt::QueuedConnection);
}

void MultiRowTrackView::handleExportError(const QString& message) {
    QPointer<MultiRowTrackView> self(this);
    Platform::invokeOn(
        this,
        [self] {
            if (self && self->onExportFailed) {
                self->onExportFailed();
            }
        },
        Qt::QueuedConnection);
    showExportError(message); // queued after the owner's handler
}

void MultiRowTrackView::showExportError(const QString& message) {
    // Held by the application, not the view: the alert shows even when the view has gone meanwhile.
    auto presenter = alertPresenter;
    Platform::invokeOn(
        qApp,
        [presenter, message] {
            const QString title = QStringLiteral("Export Failed");
            if (presenter) {
                presenter(title, message);
                return;
            }
            QMessageBox box(QMessageBox::Warning, title, title, QMessageBox::Ok);
            box.setTextFormat(Qt::PlainText);
            box.setInformativeText(message);
            box.setWindowModality(Qt::ApplicationModal);
            box.exec();
        },
        Qt::QueuedConnection);
}
