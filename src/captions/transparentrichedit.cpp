/*
 * A transparent widget that ignores the mouse and draws a caption document over an optional
 * background pixmap, at a zoom. Each load builds a fresh document with newDocument and puts it in
 * place only once it has filled without an exception, so a failed load leaves the shown caption as
 * it was. relayout then sets the text width for the current width and zoom and schedules a
 * repaint. zoom_.scale is in 64ths: layout uses width × 64 / scale, and painting scales back by
 * scale / 64, so the text wraps at the widget's real width.
 */
#include "captions/transparentrichedit.h"

#include "brevutil/smallfile.h"
#include "captions/captiondocument.h"
#include "core/boardfont.h"
#include "core/errors.h"
#include "core/filenames.h"
#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QPaintEvent>
#include <QPainter>
#include <cmath>

TTransparentRichEdit::TTransparentRichEdit(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(false);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setFont(boardFont(11, false));
    // An empty document is created here so that document_ is set before RenderedHeight or
    // paintEvent can use it.
    document_ = newDocument();
    relayout();
}

TTransparentRichEdit::~TTransparentRichEdit() = default;

std::unique_ptr<QTextDocument> TTransparentRichEdit::newDocument() const {
    auto document = std::make_unique<QTextDocument>();
    // Captions are replaced for months on end: no history may pile up.
    document->setUndoRedoEnabled(false);
    // The widget's font is copied when each document is made, so a later setFont affects only
    // documents created after it.
    document->setDefaultFont(font());
    document->setDocumentMargin(0);
    return document;
}

void TTransparentRichEdit::setText(const QString& text) {
    auto document = newDocument();
    fillPlainCaption(*document, text);
    document_ = std::move(document);
    relayout();
}

void TTransparentRichEdit::LoadFromFile(const QString& path) {
    LoadFromBytes(ReadFile(path));
}

// Each status is mapped to an exception. Failed falls through to the read error after the switch.
QByteArray TTransparentRichEdit::ReadFile(const QString& path) {
    BoundedRead read = readBoundedFile(encodeFileName(path), maxFileSize);
    switch (read.status) {
    case BoundedRead::Status::Read:
        return std::move(read.bytes);
    case BoundedRead::Status::TooLarge:
        throw ECaptionTooLarge(QStringLiteral("Caption file \"%1\" is larger than %2 bytes")
                                   .arg(path)
                                   .arg(maxFileSize));
    case BoundedRead::Status::NotRegular:
        throw EInOutError(QStringLiteral("Cannot open file \"%1\". Not a regular file").arg(path));
    case BoundedRead::Status::Missing:
        throw EInOutError(
            QStringLiteral("Cannot open file \"%1\". %2").arg(path, qt_error_string(read.error)));
    case BoundedRead::Status::Failed:
        break;
    }
    throw EInOutError(
        QStringLiteral("Cannot read file \"%1\". %2").arg(path, qt_error_string(read.error)));
}

void TTransparentRichEdit::LoadFromBytes(const QByteArray& bytes) {
    auto document = newDocument();
    switch (loadCaptionDocument(*document, bytes)) {
    case CaptionLoad::Loaded:
        break;
    case CaptionLoad::TooLong:
        throw ECaptionTooLarge(QStringLiteral("The caption lays out more than %1 characters")
                                   .arg(maxCaptionCharacters));
    case CaptionLoad::Unreadable:
        throw EError(QStringLiteral("Failed to Load Stream"));
    }
    // Reached only after a successful load; on any exception the old document and its layout are
    // kept.
    document_ = std::move(document);
    relayout();
}

void TTransparentRichEdit::SetZoom(long long zoom) {
    const CaptionZoomState next = applyCaptionZoom(zoom_, zoom);
    if (next == zoom_)
        return;
    zoom_ = next;
    relayout();
}

int TTransparentRichEdit::RenderedHeight() const {
    // Example: a document 300 px high at scale 96 (1.5×) gives 450. The 1e-9 keeps float noise
    // such as 450.0000000001 from rounding up to 451.
    const double height = document_->size().height() * zoom_.scale / 64.0;
    return static_cast<int>(std::ceil(height - 1e-9));
}

void TTransparentRichEdit::SetBackground(const QPixmap& value) {
    FBackground = value;
    update();
}

void TTransparentRichEdit::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setClipRect(event->rect());
    if (!FBackground.isNull())
        painter.drawPixmap(0, 0, FBackground);
    const double scale = zoom_.scale / 64.0;
    painter.scale(scale, scale);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    context.palette.setColor(QPalette::Text, palette().color(QPalette::WindowText));
    const QRectF area = event->rect();
    // The painter is scaled, so the clip is divided by the scale to bring it into document
    // coordinates.
    context.clip = QRectF(area.topLeft() / scale, area.size() / scale);
    document_->documentLayout()->draw(&painter, context);
}

void TTransparentRichEdit::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void TTransparentRichEdit::relayout() {
    // Example: a width of 1920 at scale 128 (2×) lays the text out 960 px wide, and painting
    // doubles it back to 1920.
    document_->setTextWidth(width() * 64.0 / zoom_.scale);
    update();
}
