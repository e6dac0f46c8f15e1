// Inline editing of labels and title cards on the drawing overlay.
#include "Annotations/LayerGeometry.h"
#include "Annotations/ui/AnnotationCommand.h"
#include "Annotations/ui/AnnotationOverlayView.h"
#include "Annotations/ui/CenteredInlineTextView.h"
#include "Annotations/ui/SelectionHandleView.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// The overlay whose text field is open, shared by all overlays. beginTextEdit sets it and
// endTextEdit clears it; being a QPointer, it also becomes null when the overlay is destroyed.
QPointer<AnnotationOverlayView> g_textEditingOverlay;

// Added to the measured text width in editBoxFor, so the text does not touch the sides of a box
// that has grown.
constexpr double kEditWidthPadding = 24;
constexpr double kFallbackFontSize = 24;

// Layer alignment to field alignment: centre for natural and anything unknown.
int fieldAlignment(int layerAlignment) {
    // The values 0, 2 and 3 pass unchanged; 1, 4 or -1 all give 1.
    return layerAlignment == 0 || layerAlignment == 2 || layerAlignment == 3 ? layerAlignment : 1;
}

QFont fallbackFont() {
    QFont font;
    font.setPixelSize(static_cast<int>(kFallbackFontSize));
    return font;
}

// Returns a copy of the font at a whole pixel size: 17.6 becomes 18, and 0.3 rounds to 0 and is
// raised to 1, because Qt accepts only positive pixel sizes.
QFont withSize(const QFont& font, double size) {
    QFont sized = font;
    sized.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
    return sized;
}

// The rounded box behind the field that shows the layer's fill and border while it is hidden.
class InlineEditBackdrop : public QWidget {
public:
    using QWidget::QWidget;
    // Unset means nothing is painted behind the text.
    std::optional<QColor> fill;
    std::optional<QColor> border;
    double borderWidth = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A pen is centred on the line it draws. Insetting by half its width, 2 on each side for a
        // border of 4, keeps the whole border within the widget instead of having its outer half
        // cut off.
        const QRectF area =
            QRectF(rect()).adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2, -borderWidth / 2);
        // Width 0 needs an explicit NoPen, since Qt draws a pen of width 0 as a one-pixel line.
        painter.setPen(border && borderWidth > 0 ? QPen(*border, borderWidth) : QPen(Qt::NoPen));
        painter.setBrush(fill ? QBrush(*fill) : QBrush(Qt::NoBrush));
        painter.drawRoundedRect(area, 4, 4);
    }
};

} // namespace

AnnotationOverlayView* AnnotationOverlayView::textEditingOverlay() {
    return g_textEditingOverlay.data();
}

// With an overlay 400 high, a frame at y 100 and 30 high has its bottom() at 130 and lands at
// widget y 270. toRect rounds to whole pixels, so a frame read back with overlayFrameOf can differ
// by a fraction.
void AnnotationOverlayView::placeInOverlay(QWidget& widget, const QRectF& frame) const {
    // The one flip from the overlay's y-up frames to widget geometry.
    widget.setGeometry(QRectF(frame.x(), height() - frame.bottom(), frame.width(), frame.height()).toRect());
}

// The inverse of placeInOverlay: widget y 270 with height 30 in an overlay 400 high gives y 100
// again. It uses the height because QRect::bottom() is one less than y plus height.
QRectF AnnotationOverlayView::overlayFrameOf(const QWidget& widget) const {
    const QRect g = widget.geometry();
    return QRectF(g.x(), height() - g.y() - g.height(), g.width(), g.height());
}

// Starts an edit session: the layer is hidden, and a backdrop with its box and a text field take
// its place. The session ends through commitTextEdit or discardEditedLabel, and both go through
// endTextEdit. Nothing happens for a null layer, a layer not in this overlay or an invisible
// overlay.
void AnnotationOverlayView::beginTextEdit(const std::shared_ptr<TextAnnotationLayer>& textLayer,
                                          bool showOptions) {
    if (!textLayer || !containsLayer(textLayer) || !isVisible()) {
        return;
    }
    // Finishes a running edit first. The members set below hold one session only, and its commit
    // still needs the old values.
    dismissTextEditPopover();
    m_editingTextLayer = textLayer;
    // Lets the options' close callback recognise whether the edit it belongs to is still the
    // current one.
    ++m_textEditGeneration;
    // Copied before anything changes, as the text options write straight into the layer during the
    // edit. registerTextEditUndo hands the copy to the undo step.
    m_textEditBefore = RestyleAnnotationCommand::copyOf(*textLayer);
    // True just for the first edit of a label that was placed a moment ago. The mark is used up
    // here, so a second edit of the same label counts as an ordinary one.
    m_textEditOfPlacedLabel = m_placedLabel.lock() == textLayer;
    m_placedLabel.reset();
    if (!presentationReadOnlyMode) {
        deselectAnnotation();
        selectAnnotation(textLayer);
        showSelectionHandles();
    }
    const QRectF frame = textLayer->frame;
    m_originalEditFrame = frame;
    const QFont font = textLayer->font;

    auto* backdrop = new InlineEditBackdrop(this);
    if (textLayer->backgroundColor && textLayer->backgroundColor->alpha() > 0) {
        backdrop->fill = textLayer->backgroundColor;
    }
    backdrop->borderWidth = textLayer->borderWidth;
    if (textLayer->borderWidth > 0) {
        backdrop->border = textLayer->borderColor;
    }
    placeInOverlay(*backdrop, frame);
    backdrop->show();
    m_inlineEditBackdrop = backdrop;

    const QColor textColour = textLayer->foregroundColor.isValid() ? textLayer->foregroundColor : Qt::white;
    const int alignment = fieldAlignment(textLayer->alignment);

    auto* field = new CenteredInlineTextView(this);
    // The field is at least one line high and shares the frame's centre. A frame 20 high centred
    // on y 110 with a line height of 28 gives a field from 96 to 124.
    const double h = std::max(CenteredInlineTextView::lineHeight(font), frame.height());
    placeInOverlay(*field, QRectF(frame.x(), frame.center().y() - h / 2, frame.width(), h));
    field->setFont(font);
    QPalette colours = field->palette();
    colours.setColor(QPalette::Text, textColour);
    colours.setColor(QPalette::HighlightedText, textColour);
    field->setPalette(colours);
    field->setTextColor(textColour);
    field->setPlainText(textLayer->text);
    applyLineHeightStyle(*field, font, alignment);
    // Read back from the field rather than from the layer, so that later comparisons with
    // toPlainText() are not upset by anything the field changed when taking the text.
    m_originalEditText = field->toPlainText();

    QPointer<AnnotationOverlayView> self(this);
    field->onCommit = [self] {
        if (self) {
            self->commitTextEdit();
        }
    };
    field->onCancel = [self] {
        if (self) {
            self->escapeTextEdit();
        }
    };
    field->onFocusLost = [self] {
        // Moving into the text options keeps the edit open.
        if (self && !(self->m_textEditPopover && self->m_textEditPopover->isVisible())) {
            self->commitTextEdit();
        }
    };
    // Connected after the initial text is set, so loading it does not resize anything. The
    // comparison with m_inlineEditTextView ignores a field whose session has ended but which is
    // not yet deleted.
    connect(field, &QTextEdit::textChanged, this, [self, field = QPointer<CenteredInlineTextView>(field)] {
        if (self && field && field == self->m_inlineEditTextView) {
            self->resizeEditField(*field, field->toPlainText(), field->font());
        }
    });
    field->show();
    m_inlineEditTextView = field;
    g_textEditingOverlay = this;

    // Hidden while the field shows the text, or both would be drawn on top of each other.
    // Committing or discarding makes the layer visible again.
    textLayer->hidden = true;
    update();

    if (showOptions && textOptionsContentProvider) {
        TextOptionsState state;
        state.font = field->font();
        state.color = textColour;
        if (textLayer->backgroundColor && textLayer->backgroundColor->alpha() > 0) {
            state.fillColor = textLayer->backgroundColor;
        }
        state.borderColor = textLayer->borderColor.isValid() ? textLayer->borderColor : QColor(Qt::black);
        state.borderWidth = textLayer->borderWidth;
        state.alignment = alignment;
        state.isTitleCard = isTitleLayer(*textLayer);
        if (QWidget* content = textOptionsContentProvider(*this, state)) {
            // The field keeps the keyboard, and a click into the options does not end the edit.
            const quint64 generation = m_textEditGeneration;
            m_textEditPopover = showOptionsPopover(content, overlayFrameOf(*backdrop), [self, generation] {
                // Closed by the user: the edit ends with it. A newer edit is left alone.
                if (self && !self->m_isCancellingTextEdit && self->m_textEditGeneration == generation) {
                    self->commitTextEdit();
                }
            });
        }
    }

    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
    if (!field->hasFocus()) {
        // If the field could not take the focus yet, it is tried once more from the event loop.
        // The guarded pointers cover an edit that ends before then.
        QTimer::singleShot(0, this, [self, field = QPointer<CenteredInlineTextView>(field)] {
            if (self && field) {
                field->setFocus(Qt::OtherFocusReason);
                field->selectAll();
            }
        });
    }
}

// Sets line height and alignment for the text present and for what is typed next. The callers run
// it again after each change of font, size or alignment, because the fixed height is computed from
// the font.
void AnnotationOverlayView::applyLineHeightStyle(CenteredInlineTextView& field, const QFont& font,
                                                 int alignment) {
    const double line = CenteredInlineTextView::lineHeight(font);
    // applyEditorStateToTextLayer and the option methods read the alignment from this default
    // option, so setting the block formats alone would lose it on commit.
    QTextOption option = field.document()->defaultTextOption();
    option.setAlignment(qtTextAlignment(alignment));
    field.document()->setDefaultTextOption(option);
    QTextBlockFormat format;
    format.setAlignment(qtTextAlignment(alignment));
    format.setLineHeight(line, QTextBlockFormat::FixedHeight);
    QTextCursor all(field.document());
    all.select(QTextCursor::Document);
    all.mergeBlockFormat(format);
    QTextCursor typing = field.textCursor();
    typing.mergeBlockFormat(format);
    field.setAlignment(qtTextAlignment(alignment));
}

// The box the text needs, grown evenly around the centre of the box at the start of the edit. From
// an original width of 100, text 90 wide needs 114 and gains 7 on each side; once text is deleted
// it shrinks back, but never below 100.
QRectF AnnotationOverlayView::editBoxFor(const CenteredInlineTextView& field, const QString& text,
                                         const QFont& font) const {
    QRectF reference;
    // The original frame comes first. Measuring from the current backdrop would make the previous
    // growth the new minimum, so the box could never shrink.
    if (m_originalEditFrame) {
        reference = *m_originalEditFrame;
    } else if (m_inlineEditBackdrop) {
        reference = overlayFrameOf(*m_inlineEditBackdrop);
    } else {
        reference = overlayFrameOf(field);
    }
    const QFontMetricsF metrics(font);
    QRectF box(0, 0, std::max(metrics.horizontalAdvance(text) + kEditWidthPadding, reference.width()),
               std::max(CenteredInlineTextView::lineHeight(font), reference.height()));
    box.moveCenter(reference.center());
    return box;
}

void AnnotationOverlayView::resizeEditField(CenteredInlineTextView& field, const QString& text,
                                            const QFont& font) {
    const QRectF box = editBoxFor(field, text, font);
    const QFontMetricsF metrics(font);
    if (m_inlineEditBackdrop) {
        placeInOverlay(*m_inlineEditBackdrop, box);
    }
    // The field may be higher than the backdrop when the font's line spacing exceeds the box; it
    // then sticks out equally above and below.
    const double fieldHeight = std::max(box.height(), metrics.lineSpacing());
    placeInOverlay(field, QRectF(box.x(), box.center().y() - fieldHeight / 2, box.width(), fieldHeight));
    if (m_editingTextLayer && m_editingTextLayer == m_selected && m_handles) {
        m_handles->updateHandles(box);
    }
}

// Copies the field's text, colour, font, alignment and box into the layer. It relies on the
// original frame through editBoxFor, so it has to run before endTextEdit.
void AnnotationOverlayView::applyEditorStateToTextLayer(CenteredInlineTextView& field,
                                                        TextAnnotationLayer& layer, bool reveal) {
    const QString text = field.toPlainText();
    const QFont font = field.font();
    const QRectF box = editBoxFor(field, text, font);
    layer.text = text;
    // The palette is the record of the text colour: beginTextEdit and applyTextOptionColor both
    // set it along with the characters' own colour.
    const QColor colour = field.palette().color(QPalette::Text);
    layer.foregroundColor = colour.isValid() ? colour : QColor(Qt::white);
    layer.font = font;
    layer.alignment = textAlignmentValue(field.document()->defaultTextOption().alignment());
    layer.frame = box;
    if (reveal) {
        layer.hidden = false;
    }
    update();
}

// Ends the edit and keeps its result. Text is written to the layer first, then templates and undo
// are brought up to date, and the session is torn down last because those steps still read its
// members. Without an open edit it does nothing.
void AnnotationOverlayView::commitTextEdit() {
    if (m_isCommittingTextEdit || !m_inlineEditTextView || !m_editingTextLayer) {
        return;
    }
    // Closing the options can run their callback, which calls this method again; the flag makes
    // that inner call return at once.
    m_isCommittingTextEdit = true;
    closeTextOptions();
    // A copy of its own, since endTextEdit resets m_editingTextLayer while the layer is still in
    // use here.
    const std::shared_ptr<TextAnnotationLayer> layer = m_editingTextLayer;
    applyEditorStateToTextLayer(*m_inlineEditTextView, *layer, true);
    // A label with nothing to read would only show its box (a blank strip in the presentation and
    // the exported movie). Title cards keep their card whatever they say.
    if (!isTitleLayer(*layer) && layer->text.trimmed().isEmpty()) {
        discardEditedLabel(layer);
        m_isCommittingTextEdit = false;
        restoreFirstResponder();
        return;
    }
    stampAnnotationOriginals(layer);
    if (layer == m_selected && m_handles) {
        m_handles->updateHandles(annotationBounds(*layer));
    }
    reportStopFrameEdit();
    if (!isTitleLayer(*layer)) {
        saveLabelStyleTemplate();
    } else {
        // Reported just when the text differs from the start, so opening a title and leaving it,
        // or changing only its style, does not count as an edit by hand.
        if (stopFrameMode() && currentStopFrameId && m_originalEditText &&
            layer->text != *m_originalEditText && onTitleTextEditedByHand) {
            onTitleTextEditedByHand(*currentStopFrameId);
        }
        saveTitleTemplate(*layer);
        // The text options write into the members that new labels use, even while a title is
        // edited. Loading the saved label template puts the label style back in place of the
        // title's.
        loadLabelStyleTemplate();
    }
    // Must come before endTextEdit, which resets the layer the undo step is registered for.
    registerTextEditUndo();
    endTextEdit();
    m_isCommittingTextEdit = false;
    restoreFirstResponder();
}

// Escape throws away only a label that was just placed and whose text is unchanged. In any other
// case, titles included, it keeps what was typed by committing.
void AnnotationOverlayView::escapeTextEdit() {
    if (!m_inlineEditTextView || !m_editingTextLayer) {
        return;
    }
    const std::shared_ptr<TextAnnotationLayer> layer = m_editingTextLayer;
    const bool untouchedPlacement = m_textEditOfPlacedLabel && !isTitleLayer(*layer) && m_originalEditText &&
                                    m_inlineEditTextView->toPlainText() == *m_originalEditText;
    if (!untouchedPlacement) {
        commitTextEdit();
        return;
    }
    // Nothing was typed into the label just placed: the placement is given up.
    m_isCancellingTextEdit = true;
    closeTextOptions();
    m_isCancellingTextEdit = false;
    discardEditedLabel(layer);
    restoreFirstResponder();
}

// Ends the edit and removes the label as an undoable deletion. Callers pass a pointer of their
// own: handing in m_editingTextLayer itself would leave an empty reference after endTextEdit.
void AnnotationOverlayView::discardEditedLabel(const std::shared_ptr<TextAnnotationLayer>& layer) {
    // Undo brings the label back as it was before the edit.
    if (m_originalEditText) {
        layer->text = *m_originalEditText;
    }
    if (m_originalEditFrame) {
        layer->frame = *m_originalEditFrame;
    }
    layer->hidden = false;
    m_textEditBefore.reset();
    m_textEditOfPlacedLabel = false;
    // Comes after the text and frame are restored, because it clears the saved originals.
    endTextEdit();
    std::optional<PersistentAnnotation> entry = takePinnedEntry(layer);
    forgetTransientAnnotation(layer);
    removeLayer(layer);
    registerAnnotationUndo(std::make_shared<RemoveLayerCommand>(this, layer, std::move(entry)));
}

// Consumes the copy made by beginTextEdit, so one edit session yields at most one restyle step.
void AnnotationOverlayView::registerTextEditUndo() {
    const std::shared_ptr<const AnnotationLayer> before = std::move(m_textEditBefore);
    m_textEditBefore.reset();
    // A label's first edit belongs to its placement: undoing the placement takes the label away,
    // and redoing it brings the label back as it was typed.
    if (!m_textEditOfPlacedLabel && m_editingTextLayer) {
        registerRestyleUndo(m_editingTextLayer, before);
    }
    m_textEditOfPlacedLabel = false;
}

void AnnotationOverlayView::closeTextOptions() {
    if (m_textEditPopover) {
        QWidget* popover = m_textEditPopover;
        // Cleared before closing, so a callback that runs during close() finds no open popover and
        // does not close it a second time.
        m_textEditPopover.clear();
        popover->close();
    }
}

// Tears the session down without saving anything; text and undo must be dealt with beforehand.
// With nothing open it has no effect, as each part is checked.
void AnnotationOverlayView::endTextEdit() {
    if (CenteredInlineTextView* field = m_inlineEditTextView) {
        m_inlineEditTextView.clear();
        // The callbacks go before hide(), because hiding a focused field takes its focus away and
        // would report another focus loss.
        field->onCommit = nullptr;
        field->onCancel = nullptr;
        field->onFocusLost = nullptr;
        field->hide();
        // Later: this may run inside the field's own key or focus handler.
        field->deleteLater();
    }
    // Another overlay may have begun its own edit in the meantime, and its entry must stay.
    if (g_textEditingOverlay == this) {
        g_textEditingOverlay.clear();
    }
    m_editingTextLayer.reset();
    m_originalEditText.reset();
    m_originalEditFrame.reset();
    if (QWidget* backdrop = m_inlineEditBackdrop) {
        m_inlineEditBackdrop.clear();
        backdrop->hide();
        backdrop->deleteLater();
    }
}

void AnnotationOverlayView::restoreFirstResponder() {
    QPointer<AnnotationOverlayView> self(this);
    // Waits for the event loop, so the focus is moved after the key or focus handler that ended
    // the edit has returned.
    QTimer::singleShot(0, this, [self] {
        if (!self || !self->isVisible() || !self->contentFocusProvider) {
            return;
        }
        if (QWidget* target = self->contentFocusProvider()) {
            target->setFocus(Qt::OtherFocusReason);
        }
    });
}

void AnnotationOverlayView::restoreTextEditFocusIfNeeded() {
    CenteredInlineTextView* field = m_inlineEditTextView;
    // Leaves the focus alone while another window is active, so the overlay does not reach for the
    // keyboard out of turn.
    if (!field || !window()->isActiveWindow() || QApplication::focusWidget() == field) {
        return;
    }
    field->setFocus(Qt::OtherFocusReason);
}

void AnnotationOverlayView::dismissTextEditPopover() {
    closeShapeOptions();
    if (m_inlineEditTextView) {
        // The commit closes the text options itself, so the call below is needed only when no
        // field is open.
        commitTextEdit();
        return;
    }
    closeTextOptions();
}

// --- the text options' live changes ---------------------------------------------------------------

void AnnotationOverlayView::applyTextOptionFont(const QFont& font) {
    CenteredInlineTextView* field = m_inlineEditTextView;
    if (field) {
        field->setFont(font);
        // setFont changes the widget's font, which the box measurements and the commit read;
        // setCurrentFont changes the format at the cursor or selection.
        field->setCurrentFont(font);
    }
    if (m_editingTextLayer) {
        m_editingTextLayer->font = font;
    }
    style.font = font;
    if (field) {
        applyLineHeightStyle(*field, font,
                             textAlignmentValue(field->document()->defaultTextOption().alignment()));
        resizeEditField(*field, field->toPlainText(), font);
        field->update();
    }
}

void AnnotationOverlayView::applyTextOptionColor(const QColor& color) {
    if (CenteredInlineTextView* field = m_inlineEditTextView) {
        QPalette colours = field->palette();
        colours.setColor(QPalette::Text, color);
        colours.setColor(QPalette::HighlightedText, color);
        field->setPalette(colours);
        // Characters carry their own colour, so the palette alone would not recolour existing
        // text. The merge covers what is there and setTextColor what is typed next.
        QTextCharFormat format;
        format.setForeground(color);
        QTextCursor all(field->document());
        all.select(QTextCursor::Document);
        all.mergeCharFormat(format);
        field->setTextColor(color);
    }
    if (m_editingTextLayer) {
        m_editingTextLayer->foregroundColor = color;
    }
    style.color = color;
}

void AnnotationOverlayView::applyTextOptionFill(const std::optional<QColor>& fill) {
    // The member is a plain widget pointer, but beginTextEdit stores an InlineEditBackdrop in it,
    // which is what the cast relies on.
    if (auto* backdrop = static_cast<InlineEditBackdrop*>(m_inlineEditBackdrop.data())) {
        backdrop->fill = fill;
        backdrop->update();
    }
    if (m_editingTextLayer) {
        m_editingTextLayer->backgroundColor = fill;
    }
    // An unset fill means transparent, and it is remembered as such for later labels.
    textBackgroundEnabled = fill.has_value();
    lastTextFillColor = fill;
    update();
}

void AnnotationOverlayView::applyTextOptionBorder(const QColor& color, double width) {
    if (m_editingTextLayer) {
        m_editingTextLayer->borderWidth = width;
        // At width 0 the layer loses its border colour, while lastTextBorderColor below still
        // keeps the chosen one.
        m_editingTextLayer->borderColor = width > 0 ? color : QColor();
    }
    if (auto* backdrop = static_cast<InlineEditBackdrop*>(m_inlineEditBackdrop.data())) {
        backdrop->borderWidth = width;
        backdrop->border = width > 0 ? std::optional<QColor>(color) : std::nullopt;
        backdrop->update();
    }
    lastTextBorderColor = color;
    lastTextBorderWidth = width;
    update();
}

// The number is applied as a pixel size, despite the parameter's name. Just the size changes: the
// field's font keeps its family and weight, and the remembered style is resized from its own font,
// or from the fallback when it has none.
void AnnotationOverlayView::applyTextOptionSize(double pointSize) {
    CenteredInlineTextView* field = m_inlineEditTextView;
    const QFont sized = withSize(field ? field->font() : fallbackFont(), pointSize);
    if (field) {
        field->setFont(sized);
        field->setCurrentFont(sized);
    }
    if (m_editingTextLayer) {
        m_editingTextLayer->font = sized;
    }
    style.font = withSize(style.font.value_or(fallbackFont()), pointSize);
    if (field) {
        applyLineHeightStyle(*field, sized,
                             textAlignmentValue(field->document()->defaultTextOption().alignment()));
        resizeEditField(*field, field->toPlainText(), sized);
        field->update();
    }
}

void AnnotationOverlayView::applyTextOptionAlignment(int alignment) {
    const int aligned = fieldAlignment(alignment);
    if (CenteredInlineTextView* field = m_inlineEditTextView) {
        // Passing the field's own font leaves the line height as it was; the box is not resized,
        // as its measure does not depend on alignment.
        applyLineHeightStyle(*field, field->font(), aligned);
        field->update();
    }
    if (m_editingTextLayer) {
        m_editingTextLayer->alignment = aligned;
    }
    textAlignment = alignment;
    update();
}
