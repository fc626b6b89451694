/*
 * Turns the RTF reader's RtfDocument into the overlay's QTextDocument, falls back to decoded plain
 * text when the bytes are not RTF, and counts what a caption would lay out so that long captions
 * are refused before they are built. loadCaptionDocument tries readRtf first, checks the count,
 * and only then fills the document. fillCaptionDocument clears the document and runs one
 * DocumentBuilder inside one edit block. The builder walks the paragraphs, goes back into
 * addParagraphs for each table cell, and decodes pictures against one pixel budget shared by the
 * whole fill. The helpers at the top turn twips and half-points into 96-dpi pixels.
 */
#include "captions/captiondocument.h"

#include "core/textdecoding.h"
#include "pictures/picturedecoder.h"
#include <QColor>
#include <QImage>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QUrl>
#include <algorithm>
#include <cmath>

namespace {

// Widest and highest a caption picture is shown, in pixels: 22 inches.
constexpr double maxPictureSide = 2112;
// Most columns a table is given; cell edges beyond these share the last column.
constexpr std::size_t maxColumns = 64;

// 1440 twips to the inch, 96 pixels to the inch.
double twipsToPixels(int twips) {
    // 1440 / 96 = 15, so 1440 twips (one inch) give 96 px and 300 twips give 20 px. A negative
    // value stays negative; callers clamp it where a margin cannot be negative.
    return twips / 15.0;
}

int halfPointsToPixels(int halfPoints) {
    // 24 half-points (12 pt) give 24 / 1.5 = 16 px. The result is rounded and is never below 1 px.
    return std::max(1, static_cast<int>(std::lround(halfPoints / 1.5)));
}

QColor toQColor(const RtfColor& c) {
    return QColor(c.red, c.green, c.blue);
}

Qt::Alignment toQt(RtfAlignment a) {
    switch (a) {
    case RtfAlignment::Center:
        return Qt::AlignHCenter;
    case RtfAlignment::Right:
        return Qt::AlignRight;
    case RtfAlignment::Justify:
        return Qt::AlignJustify;
    case RtfAlignment::Left:
        break;
    }
    return Qt::AlignLeft;
}

// A decimal tab becomes a delimiter tab; tabPositions gives it '.' as its delimiter.
QTextOption::TabType toQt(RtfTabKind kind) {
    switch (kind) {
    case RtfTabKind::Center:
        return QTextOption::CenterTab;
    case RtfTabKind::Right:
        return QTextOption::RightTab;
    case RtfTabKind::Decimal:
        return QTextOption::DelimiterTab;
    case RtfTabKind::Left:
        break;
    }
    return QTextOption::LeftTab;
}

// Tab stops count from the paragraph's left edge; the layout counts them from where its line
// starts, the left and first-line indents in. A hanging first line has a stop at the left indent,
// where a bullet's tab takes the text.
QList<QTextOption::Tab> tabPositions(const RtfParagraph& p) {
    // Worked case: leftIndent 720 and firstLineIndent -360 give lineStart = 360 / 15 = 24 px. A
    // stop at 1440 twips lands at 96 - 24 = 72 px, and the hanging stop at 720 twips lands at 48 -
    // 24 = 24 px. A stop at or before the line start (at <= 0) is dropped.
    const double lineStart = std::max(0.0, twipsToPixels(p.leftIndent + p.firstLineIndent));
    QList<QTextOption::Tab> tabs;
    // Stays true until the hanging stop at the left indent has been placed, or an explicit stop
    // exactly at the left indent takes its role.
    bool hanging = p.firstLineIndent < 0;
    auto add = [&](int twips, QTextOption::TabType type) {
        const double at = twipsToPixels(twips) - lineStart;
        if (at > 0)
            tabs.append(
                QTextOption::Tab(at, type, type == QTextOption::DelimiterTab ? u'.' : QChar()));
    };
    if (p.tabs) {
        for (const RtfTabStop& stop : *p.tabs) {
            // At the first explicit stop at or past the left indent, the implicit stop goes in
            // just before it, unless this stop already sits on the indent. When the stops come in
            // ascending order, the list stays in ascending order.
            if (hanging && stop.position >= p.leftIndent) {
                if (stop.position > p.leftIndent)
                    add(p.leftIndent, QTextOption::LeftTab);
                hanging = false;
            }
            add(stop.position, toQt(stop.kind));
        }
    }
    // No explicit stop reached the left indent, or there were no stops at all, so the hanging stop
    // goes last.
    if (hanging)
        add(p.leftIndent, QTextOption::LeftTab);
    return tabs;
}

QTextBlockFormat blockFormat(const RtfParagraph& p) {
    QTextBlockFormat f;
    const QList<QTextOption::Tab> tabs = tabPositions(p);
    if (!tabs.isEmpty())
        f.setTabPositions(tabs);
    f.setAlignment(toQt(p.alignment));
    // Negative left and right indents clamp to 0, but the text indent keeps its sign so that a
    // first line can hang left of the margin.
    f.setLeftMargin(std::max(0.0, twipsToPixels(p.leftIndent)));
    f.setRightMargin(std::max(0.0, twipsToPixels(p.rightIndent)));
    f.setTextIndent(twipsToPixels(p.firstLineIndent));
    f.setTopMargin(twipsToPixels(p.spaceBefore));
    f.setBottomMargin(twipsToPixels(p.spaceAfter));
    return f;
}

QTextCharFormat charFormat(const RtfCharFormat& r) {
    QTextCharFormat f;
    if (!r.family.isEmpty())
        f.setFontFamilies(QStringList{r.family});
    // Set as a pixel size rather than in points. When no size is given, the document's default
    // font size applies.
    if (r.sizeHalfPoints > 0)
        f.setProperty(QTextFormat::FontPixelSize, halfPointsToPixels(r.sizeHalfPoints));
    if (r.bold)
        f.setFontWeight(QFont::Bold);
    if (r.italic)
        f.setFontItalic(true);
    if (r.underline)
        f.setFontUnderline(true);
    if (r.strike)
        f.setFontStrikeOut(true);
    if (r.color)
        f.setForeground(toQColor(*r.color));
    if (r.background)
        f.setBackground(toQColor(*r.background));
    if (r.position == RtfVerticalPosition::Superscript)
        f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    else if (r.position == RtfVerticalPosition::Subscript)
        f.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    if (r.capitals == RtfCapitals::All)
        f.setFontCapitalization(QFont::AllUppercase);
    else if (r.capitals == RtfCapitals::Small)
        f.setFontCapitalization(QFont::SmallCaps);
    return f;
}

// Reads the given number of bytes, most significant first. Callers check the length: 24 bytes for
// PNG, and at + 9 for each JPEG segment, cover every byte read here.
quint32 bigEndian(const QByteArray& data, qsizetype at, int bytes) {
    quint32 value = 0;
    for (int i = 0; i < bytes; ++i)
        value = value << 8 | static_cast<std::uint8_t>(data[at + i]);
    return value;
}

// The size a PNG or JPEG file declares, read before anything is decoded, so that a caption's
// pictures together stay within what it may take.
std::optional<QSize> declaredSize(const RtfPicture& picture) {
    // In a PNG, the 8-byte signature and the 4-byte chunk length come first, then "IHDR" at offset
    // 12, the width at 16 and the height at 20. Each is capped at 2^30 so that the cast to int
    // stays positive.
    const QByteArray& d = picture.data;
    if (picture.kind == RtfPictureKind::Png) {
        if (d.size() < 24 || d.mid(12, 4) != "IHDR")
            return std::nullopt;
        return QSize(static_cast<int>(std::min<quint32>(bigEndian(d, 16, 4), 1 << 30)),
                     static_cast<int>(std::min<quint32>(bigEndian(d, 20, 4), 1 << 30)));
    }
    // JPEG: the first start-of-frame segment.
    qsizetype at = 2;
    while (at + 9 <= d.size()) {
        if (static_cast<std::uint8_t>(d[at]) != 0xFF)
            return std::nullopt;
        const int marker = static_cast<std::uint8_t>(d[at + 1]);
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame)
            return QSize(static_cast<int>(bigEndian(d, at + 7, 2)),
                         static_cast<int>(bigEndian(d, at + 5, 2)));
        at += 2 + bigEndian(d, at + 2, 2);
    }
    return std::nullopt;
}

// One builder serves one fill. Its picture budget and its placeholder flag therefore cover the
// pictures in nested table cells too, since addTable goes back through the same addParagraphs.
class DocumentBuilder {
  public:
    DocumentBuilder(QTextDocument& document, const RtfDocument& rtf)
        : document_(document), rtf_(rtf) {}

    void addParagraphs(QTextCursor& cursor, const std::vector<RtfParagraph>& paragraphs);

  private:
    void addTable(QTextCursor& cursor, const RtfTable& table);
    void addPicture(QTextCursor& cursor, int index, const QTextCharFormat& format);
    QImage decode(const RtfPicture& picture);

    QTextDocument& document_;
    const RtfDocument& rtf_;
    qint64 pixelsLeft_ = maxCaptionPicturePixels;
    bool placeholderAdded_ = false;
};

void DocumentBuilder::addParagraphs(QTextCursor& cursor,
                                    const std::vector<RtfParagraph>& paragraphs) {
    // The first paragraph takes over the block that is already there by setting its format; each
    // later one inserts a new block. A cell's cursor also starts in an empty block. A table with
    // no rows is skipped and leaves this flag as it was.
    bool atEmptyBlock = true; // the frame's first block, or the one after a table
    for (const RtfParagraph& p : paragraphs) {
        if (p.table) {
            if (!p.table->rows.empty()) {
                addTable(cursor, *p.table);
                atEmptyBlock = true;
            }
            continue;
        }
        if (atEmptyBlock)
            cursor.setBlockFormat(blockFormat(p));
        else
            cursor.insertBlock(blockFormat(p), QTextCharFormat());
        atEmptyBlock = false;
        for (const RtfRun& run : p.runs) {
            if (run.picture >= 0)
                addPicture(cursor, run.picture, charFormat(run.format));
            else
                cursor.insertText(run.text, charFormat(run.format));
        }
    }
}

// Columns are made from every row's cell edges, so that rows of different cells line up where
// their edges do; a cell spans the columns between its edges.
void DocumentBuilder::addTable(QTextCursor& cursor, const RtfTable& table) {
    // Example: one row has left 0 and cells ending at 2000 and 4000, and a second row has left 0
    // and one cell ending at 4000. The edges are {0, 2000, 4000}, giving two columns of about
    // 133.3 px. The second row's cell then spans both columns and is merged.
    std::vector<int> edges;
    for (const RtfRow& row : table.rows) {
        edges.push_back(std::max(0, row.left));
        for (const RtfCell& cell : row.cells)
            edges.push_back(std::max(0, cell.right));
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    // Edges past the 65th are dropped; column() clamps any later edge to the last index.
    if (edges.size() > maxColumns + 1)
        edges.resize(maxColumns + 1);
    // With a single edge, a one-inch column is added so the table has at least one column.
    if (edges.size() < 2)
        edges.push_back(edges.empty() ? 1440 : edges.back() + 1440);
    const int columns = static_cast<int>(edges.size()) - 1;
    // Gives the index of the first edge at or above twips, clamped to 0..columns. With edges {0,
    // 2000, 4000}, 2000 gives 1 and 3000 gives 2.
    auto column = [&](int twips) {
        const auto at = std::lower_bound(edges.begin(), edges.end(), std::max(0, twips));
        return std::clamp(static_cast<int>(at - edges.begin()), 0, columns);
    };

    // The table's alignment comes from its first row only, and its left margin is the smallest
    // edge.
    const RtfRow& first = table.rows.front();
    QTextTableFormat format;
    format.setCellSpacing(0);
    format.setCellPadding(0);
    format.setBorder(0);
    format.setBorderCollapse(true);
    format.setMargin(0);
    format.setLeftMargin(twipsToPixels(edges.front()));
    format.setAlignment(first.alignment == RtfAlignment::Center  ? Qt::AlignHCenter
                        : first.alignment == RtfAlignment::Right ? Qt::AlignRight
                                                                 : Qt::AlignLeft);
    QList<QTextLength> widths;
    for (int i = 0; i < columns; ++i)
        widths.append(
            QTextLength(QTextLength::FixedLength, twipsToPixels(edges[i + 1] - edges[i])));
    format.setColumnWidthConstraints(widths);
    QTextTable* qtable = cursor.insertTable(static_cast<int>(table.rows.size()), columns, format);

    for (int r = 0; r < static_cast<int>(table.rows.size()); ++r) {
        const RtfRow& row = table.rows[r];
        int left = std::max(0, row.left);
        for (std::size_t c = 0; c < row.cells.size(); ++c) {
            const RtfCell& cell = row.cells[c];
            // A cell starts where the row or the previous cell ended; from is capped so that a
            // real column exists, and to is at least one column further on. left only moves right,
            // so a cell whose right edge lies before the previous one does not pull the next start
            // back.
            const int from = std::min(column(left), columns - 1);
            const int to = std::max(from + 1, column(cell.right));
            left = std::max(left, cell.right);
            if (qtable->cellAt(r, from).column() != from)
                continue; // edges out of order: the column is taken
            // Spans one row and to - from columns; in the example above, the second row merges
            // columns 0 and 1.
            if (to - from > 1)
                qtable->mergeCells(r, from, 1, to - from);
            QTextTableCell qcell = qtable->cellAt(r, from);
            QTextTableCellFormat cf = qcell.format().toTableCellFormat();
            // The text keeps \trgaph from the cell's edges; a row moved left of the margin
            // (\trleft < 0, as writers do to put the first cell's text on the margin) takes
            // the difference out of the first cell's gap.
            const double gap = twipsToPixels(row.gap);
            // Example: a gap of 108 twips is 7.2 px. With \trleft -108, the first cell gets 7.2 -
            // 7.2 = 0 px of left padding, and every other cell keeps 7.2 px.
            cf.setLeftPadding(c == 0 ? std::max(0.0, gap + twipsToPixels(std::min(0, row.left)))
                                     : gap);
            cf.setRightPadding(gap);
            cf.setTopPadding(0);
            cf.setBottomPadding(0);
            const auto border = [&](RtfSide side) { return cell.borders[side]; };
            for (const RtfSide side : {RtfTop, RtfLeft, RtfBottom, RtfRight}) {
                const RtfBorder b = border(side);
                // A side with no width gets no border. A thin border is drawn at least 1 px wide,
                // and black when it has no colour.
                if (b.widthTwips <= 0)
                    continue;
                const double w = std::max(1.0, twipsToPixels(b.widthTwips));
                const QBrush brush(b.color ? toQColor(*b.color) : QColor(Qt::black));
                switch (side) {
                case RtfTop:
                    cf.setTopBorder(w);
                    cf.setTopBorderBrush(brush);
                    cf.setTopBorderStyle(QTextFrameFormat::BorderStyle_Solid);
                    break;
                case RtfLeft:
                    cf.setLeftBorder(w);
                    cf.setLeftBorderBrush(brush);
                    cf.setLeftBorderStyle(QTextFrameFormat::BorderStyle_Solid);
                    break;
                case RtfBottom:
                    cf.setBottomBorder(w);
                    cf.setBottomBorderBrush(brush);
                    cf.setBottomBorderStyle(QTextFrameFormat::BorderStyle_Solid);
                    break;
                case RtfRight:
                    cf.setRightBorder(w);
                    cf.setRightBorderBrush(brush);
                    cf.setRightBorderStyle(QTextFrameFormat::BorderStyle_Solid);
                    break;
                }
            }
            if (cell.shading)
                cf.setBackground(toQColor(*cell.shading));
            qcell.setFormat(cf);
            QTextCursor inCell = qcell.firstCursorPosition();
            addParagraphs(inCell, cell.paragraphs);
        }
    }
    // Moves the cursor to the block after the table, which the caller's addParagraphs then reuses
    // as its empty block.
    cursor = qtable->lastCursorPosition();
    cursor.movePosition(QTextCursor::NextBlock);
}

// Empty data, an unreadable declared size, a size that pictureSizeAllowed rejects, or more pixels
// than the budget has left all give a null image. addPicture shows a null image as empty space.
// The budget is checked against the declared size: pictures of 4096 × 4096 (16,777,216 px each)
// fit twice in 2^25, and a third is refused.
QImage DocumentBuilder::decode(const RtfPicture& picture) {
    if (picture.data.isEmpty())
        return QImage();
    const std::optional<QSize> size = declaredSize(picture);
    if (!size || !pictureSizeAllowed(size->width(), size->height()))
        return QImage();
    const qint64 pixels = qint64(size->width()) * size->height();
    if (pixels > pixelsLeft_)
        return QImage();
    try {
        const QString name = QStringLiteral("caption picture");
        QImage image = picture.kind == RtfPictureKind::Png ? decodePng(picture.data, name)
                                                           : decodeJpeg(picture.data, name);
        // The budget is charged with the decoded image's own size.
        pixelsLeft_ -= qint64(image.width()) * image.height();
        return image;
    } catch (const EPictureError&) {
        return QImage(); // a damaged picture keeps its place, empty
    }
}

// Shown at \picwgoal x \pichgoal when given, else at its own size (a bitmap's pixels, a
// metafile's hundredths of a millimetre), then scaled by \picscalex, \picscaley. Metafiles, and
// pictures that cannot be decoded, keep their place as empty space of that size.
void DocumentBuilder::addPicture(QTextCursor& cursor, int index, const QTextCharFormat& format) {
    const RtfPicture& picture = rtf_.pictures.at(static_cast<std::size_t>(index));
    const QImage image = decode(picture);
    // Example: a goal of 2880 × 1440 twips is 192 × 96 px, and \picscalex 50 makes it 96 px wide.
    // A metafile 2540 hundredths of a millimetre wide is one inch, 96 px. Each side is capped at
    // 2112 px after scaling, and a picture under 1 px on either side is not inserted at all.
    double width = twipsToPixels(picture.goalWidth);
    double height = twipsToPixels(picture.goalHeight);
    if (width <= 0 || height <= 0) {
        if (!image.isNull()) {
            width = image.width();
            height = image.height();
        } else if (picture.kind == RtfPictureKind::Metafile) {
            width = picture.width * 96.0 / 2540;
            height = picture.height * 96.0 / 2540;
        } else {
            width = picture.width;
            height = picture.height;
        }
    }
    width = std::min(width * picture.scaleX / 100.0, maxPictureSide);
    height = std::min(height * picture.scaleY / 100.0, maxPictureSide);
    if (width < 1 || height < 1)
        return;
    QUrl name;
    // All undecodable pictures share one 1×1 transparent resource, stretched to each picture's
    // size. std::exchange adds it only once per builder.
    if (image.isNull()) {
        name = QUrl(QStringLiteral("tavorel-caption:placeholder"));
        if (!std::exchange(placeholderAdded_, true)) {
            QImage clear(1, 1, QImage::Format_ARGB32);
            clear.fill(Qt::transparent);
            document_.addResource(QTextDocument::ImageResource, name, clear);
        }
    } else {
        name = QUrl(QStringLiteral("tavorel-caption:picture%1").arg(index));
        document_.addResource(QTextDocument::ImageResource, name, image);
    }
    QTextImageFormat f;
    // The image takes the run's character format, then its own name and size.
    f.merge(format);
    f.setName(name.toString());
    f.setWidth(width);
    f.setHeight(height);
    cursor.insertImage(f);
}

} // namespace

void fillCaptionDocument(QTextDocument& document, const RtfDocument& rtf) {
    document.clear();
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    DocumentBuilder(document, rtf).addParagraphs(cursor, rtf.paragraphs);
    cursor.endEditBlock();
}

// CRLF is replaced before lone CR; the other order would turn each CRLF into two line ends. Only
// one final line end is dropped, so "a\n\n" still ends with one empty paragraph.
void fillPlainCaption(QTextDocument& document, const QString& text) {
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines.replace(u'\r', u'\n');
    if (lines.endsWith(u'\n'))
        lines.chop(1);
    document.setPlainText(lines);
}

namespace {

// Example: a paragraph without runs that holds a table of two cells, each with one paragraph "ab",
// counts 1 + 2 × (1 + (1 + 2)) = 9.
qsizetype paragraphCharacters(const std::vector<RtfParagraph>& paragraphs) {
    qsizetype count = 0;
    for (const RtfParagraph& paragraph : paragraphs) {
        ++count;
        for (const RtfRun& run : paragraph.runs)
            count += run.text.size();
        if (!paragraph.table)
            continue;
        for (const RtfRow& row : paragraph.table->rows)
            for (const RtfCell& cell : row.cells)
                count += 1 + paragraphCharacters(cell.paragraphs);
    }
    return count;
}

} // namespace

qsizetype captionCharacters(const RtfDocument& rtf) {
    return paragraphCharacters(rtf.paragraphs);
}

// RTF is tried first. The plain-text fallback is bounded by bytes before it is decoded: 4 × 20000
// = 80000 bytes.
CaptionLoad loadCaptionDocument(QTextDocument& document, QByteArrayView bytes) {
    if (const std::optional<RtfDocument> rtf = readRtf(bytes)) {
        if (captionCharacters(*rtf) > maxCaptionCharacters)
            return CaptionLoad::TooLong;
        fillCaptionDocument(document, *rtf);
        return CaptionLoad::Loaded;
    }
    // Plain text needs a character a line at the least: a text of many more bytes than the limit
    // is not decoded at all.
    if (bytes.size() > 4 * maxCaptionCharacters)
        return CaptionLoad::TooLong;
    if (const std::optional<QString> text = decodePlainText(bytes)) {
        // Each line end counts twice, once as a character and once as a paragraph. For example,
        // 19,990 characters with 15 line ends count 20,005, which is TooLong.
        if (text->size() + text->count(u'\n') > maxCaptionCharacters)
            return CaptionLoad::TooLong;
        fillPlainCaption(document, *text);
        return CaptionLoad::Loaded;
    }
    return CaptionLoad::Unreadable;
}
