#include "Track/ui/ProfessionalTrackToggleRow.h"

#include "Controls/ui/DynamicSlider.h"
#include "Controls/ui/EditBarButton.h"
#include "Controls/ui/EditBarSearchField.h"
#include "Controls/ui/HorizontalStackView.h"
#include "Controls/ui/ZoomSliderGroup.h"
#include "Utilities/SystemColors.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

ProfessionalTrackToggleRow::ProfessionalTrackToggleRow(QWidget* parent)
    : EditBarView(parent) {
    QPointer<ProfessionalTrackToggleRow> self(this);
    const auto make = [&](const QString& symbol, const QString& tooltip,
                          std::function<void()> ProfessionalTrackToggleRow::*callback) {
        auto* button = new EditBarButton(symbol, tooltip);
        button->onTapped = [self, callback] {
            if (self && (self->*callback)) {
                (self->*callback)();
            }
        };
        buttonStack()->addArrangedSubview(button);
        return button;
    };
    m_addRow =
        make(QStringLiteral("plus.circle"), QStringLiteral("Add Row"), &ProfessionalTrackToggleRow::onAddRow);
    m_sendToStack = make(QStringLiteral("rectangle.stack.badge.plus"), QStringLiteral("Send to Stack (=)"),
                         &ProfessionalTrackToggleRow::onSendToStack);
    m_export = make(QStringLiteral("arrow.up.circle"), QStringLiteral("Export Selection"),
                    &ProfessionalTrackToggleRow::onExportToggled);
    m_analytics = make(QStringLiteral("chart.bar"), QStringLiteral("Analytics"),
                       &ProfessionalTrackToggleRow::onAnalyticsToggled);
    setupCloseButton();

    m_slider = new DynamicSlider();
    m_slider->setRange(1, 20);
    m_slider->setDoubleValue(1);
    m_slider->onValueChanged = [self](double value) {
        if (self && self->onZoomChanged) {
            self->onZoomChanged(value); // the slider's value is the zoom level itself
        }
    };
    setTrailingView(new ZoomSliderGroup(m_slider), kZoomGroupWidth);
    m_search = new EditBarSearchField();
    m_search->onTextChanged = [self](const QString& text) {
        if (self && self->onLabelSearchChanged) {
            self->onLabelSearchChanged(text);
        }
    };
    setSecondaryTrailingView(m_search, EditBarSearchField::kNominalWidth);
    setExportAvailable(false);
}

void ProfessionalTrackToggleRow::setZoomLevel(double zoom) {
    m_slider->suppressValueChangedCallback = true;
    m_slider->setDoubleValue(zoom);
    m_slider->suppressValueChangedCallback = false;
}

void ProfessionalTrackToggleRow::setMaxZoomLevel(double maximum) {
    if (!(maximum > m_slider->minValue())) {
        return;
    }
    m_slider->suppressValueChangedCallback = true;
    m_slider->setMaxValue(maximum);
    if (m_slider->doubleValue() > maximum) {
        m_slider->setDoubleValue(maximum);
    }
    m_slider->suppressValueChangedCallback = false;
}

void ProfessionalTrackToggleRow::setAnalyticsActive(bool active) {
    m_analytics->setSelected(active);
}

bool ProfessionalTrackToggleRow::clearLabelSearch() {
    if (m_search->text().isEmpty()) {
        return false;
    }
    m_search->clear();
    return true;
}

bool ProfessionalTrackToggleRow::hasActiveLabelSearch() const {
    return !m_search->text().isEmpty();
}

void ProfessionalTrackToggleRow::setExportAvailable(bool available) {
    m_export->setButtonEnabled(available);
}

void ProfessionalTrackToggleRow::showExportProgress() {
    if (!m_progress) {
        m_progress = replaceWithExportProgress(m_export);
    }
}

void ProfessionalTrackToggleRow::updateExportProgress(double fraction) {
    if (m_progress) {
        m_progress->setProgress(fraction);
    }
}

void ProfessionalTrackToggleRow::hideExportProgress() {
    if (!m_progress) {
        return;
    }
    restoreExportButton(m_progress, m_export);
    m_progress = nullptr;
}

int ProfessionalTrackToggleRow::naturalAllArrangedWidth() const {
    return naturalWidth(buttonStack());
}

void ProfessionalTrackToggleRow::updateFold() {
    if (!boundsCanDecideFold()) {
        return;
    }
    const int available = width() - closeAreaReservedWidth() - kEdgePadding;
    const bool folded = available < naturalAllArrangedWidth();
    for (QWidget* button : {static_cast<QWidget*>(m_addRow), static_cast<QWidget*>(m_sendToStack),
                            static_cast<QWidget*>(m_export), static_cast<QWidget*>(m_analytics)}) {
        if (button->isHidden() != folded && buttonStack()->arrangedSubviews().contains(button)) {
            button->setHidden(folded);
        }
    }
    if (folded != isActionGroupFolded()) {
        setActionGroupFolded(folded);
    }
}

void ProfessionalTrackToggleRow::resizeEvent(QResizeEvent* event) {
    updateFold();
    EditBarView::resizeEvent(event);
}
