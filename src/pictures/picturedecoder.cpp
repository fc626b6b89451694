/*
 * Reads a picture file within a byte limit, picks the decoder from the path's file kind, and runs
 * that decoder inside one DecodeScope, so the format decoders share one decode's memory budget and
 * large-decode lock. The picturedecoding helpers are what the decoders call along the way:
 * checkSize refuses declared sizes before any memory is taken, allocate weighs the decoded size
 * against decodeBudgetBytes and takes the large-decode lock through the open scope, and
 * toOpaqueRgb32 flattens transparency onto black. Every refusal here is thrown as an exception
 * (EInOutError or EPictureError), never returned.
 */
#include "pictures/picturedecoder.h"

#include "brevutil/smallfile.h"
#include "core/filenames.h"
#include "pictures/decodebudget.h"

#include <QFile>

// The side checks come first and short-circuit, so the product is only taken for positive sides
// within kMaxPictureSide; a zero or negative side is refused rather than read as an empty picture.
bool pictureSizeAllowed(qint64 width, qint64 height) {
    return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
           width * height <= kMaxPicturePixels;
}

std::optional<PictureFormat> pictureFormatForPath(const QString& path) {
    return fileKindOf(path).picture;
}

QString pictureFormatName(PictureFormat format) {
    switch (format) {
    case PictureFormat::Bmp:
        return QStringLiteral("BMP");
    case PictureFormat::Jpeg:
        return QStringLiteral("JPEG");
    case PictureFormat::Png:
        return QStringLiteral("PNG");
    case PictureFormat::Gif:
        return QStringLiteral("GIF");
    }
    // Reached only for a value outside the four named formats; fail then names no format in its
    // message.
    return QString();
}

QByteArray readPictureFile(const QString& path) {
    BoundedRead read = readBoundedFile(encodeFileName(path), kMaxPictureFileBytes);
    switch (read.status) {
    case BoundedRead::Status::Read:
        return std::move(read.bytes);
    case BoundedRead::Status::Missing:
        throw EInOutError(
            QStringLiteral("Cannot open file \"%1\". %2").arg(path, qt_error_string(read.error)));
    case BoundedRead::Status::NotRegular:
        throw EInOutError(QStringLiteral("Cannot open file \"%1\". Not a regular file").arg(path));
    case BoundedRead::Status::TooLarge:
        // A reported size within the limit means the file passed the size check at open but more
        // bytes arrived while it was read, so it grew during the read.
        if (read.reportedSize <= kMaxPictureFileBytes)
            throw EPictureError(QStringLiteral("Picture \"%1\" grew beyond %2 bytes while it was "
                                               "read, more than any picture the board decodes")
                                    .arg(path)
                                    .arg(kMaxPictureFileBytes));
        throw EPictureError(
            QStringLiteral("Picture \"%1\" is %2 bytes long, more than any picture the board "
                           "decodes (limit %3 bytes)")
                .arg(path)
                .arg(read.reportedSize)
                .arg(kMaxPictureFileBytes));
    // Failed leaves the switch for the shared read error below, as does any status not named here.
    case BoundedRead::Status::Failed:
        break;
    }
    throw EInOutError(
        QStringLiteral("Cannot read file \"%1\". %2").arg(path, qt_error_string(read.error)));
}

QImage decodePicture(PictureFormat format, const QByteArray& data, const QString& name) {
    // This scope is the outermost on loadPicture's path, so a decoder's own scope nests inside it
    // and a large-decode lock taken by allocate is held until the decoded picture is returned.
    const DecodeScope scope;
    switch (format) {
    case PictureFormat::Bmp:
        return decodeBmp(data, name);
    case PictureFormat::Jpeg:
        return decodeJpeg(data, name);
    case PictureFormat::Png:
        return decodePng(data, name);
    case PictureFormat::Gif:
        return decodeGif(data, name);
    }
    // fail throws, so the function never falls off its end; this is reached only for a value
    // outside the named formats.
    picturedecoding::fail(name, format, QStringLiteral("unknown format"));
}

QImage loadPicture(const QString& path) {
    // The format comes from the extension first, so a file with an extension no decoder knows is
    // never read.
    const std::optional<PictureFormat> format = pictureFormatForPath(path);
    if (!format)
        throw EPictureError(
            QStringLiteral("Picture \"%1\" has an extension that names no picture format the "
                           "board decodes (BMP, JPG, JPEG, PNG, GIF)")
                .arg(path));
    return decodePicture(*format, readPictureFile(path), path);
}

namespace picturedecoding {

// Always throws; the message joins the name, the format's display name and the reason, e.g.
// Picture "a.png" cannot be decoded as PNG: followed by the reason.
void fail(const QString& name, PictureFormat format, const QString& reason) {
    throw EPictureError(QStringLiteral("Picture \"%1\" cannot be decoded as %2: %3")
                            .arg(name, pictureFormatName(format), reason));
}

void checkSize(qint64 width, qint64 height, const QString& name, PictureFormat format) {
    // An empty size gets its own message, e.g. 0 x 480 is reported as an empty picture rather than
    // as beyond the limits.
    if (width <= 0 || height <= 0)
        fail(name, format,
             QStringLiteral("it declares an empty picture of %1 x %2 pixels")
                 .arg(width)
                 .arg(height));
    if (!pictureSizeAllowed(width, height))
        fail(name, format,
             QStringLiteral("it declares a picture of %1 x %2 pixels, beyond the limit of %3 "
                            "pixels on a side and %4 pixels in all")
                 .arg(width)
                 .arg(height)
                 .arg(kMaxPictureSide)
                 .arg(kMaxPicturePixels));
}

QImage allocate(int width, int height, QImage::Format imageFormat, const QString& name,
                PictureFormat format) {
    // Four bytes per pixel, in qint64 so large sides cannot overflow: 8192 x 8192 needs 256 MiB,
    // which fits a 512 MiB budget but is more than its quarter of 128 MiB, so it counts as a large
    // decode.
    const qint64 bytes = qint64(width) * height * 4;
    if (bytes > decodeBudgetBytes())
        fail(name, format,
             QStringLiteral("a picture of %1 x %2 pixels needs %3 MiB, more than the %4 MiB this "
                            "machine gives one picture")
                 .arg(width)
                 .arg(height)
                 .arg(bytes >> 20)
                 .arg(decodeBudgetBytes() >> 20));
    // Taken only after the budget check, so a refused picture never waits for other large decodes.
    if (bytes > decodeBudgetBytes() / 4)
        DecodeScope::holdLargeDecode();
    QImage image(width, height, imageFormat);
    // A QImage that could not get its memory is null; that is turned into a decode failure rather
    // than returned.
    if (image.isNull())
        fail(name, format,
             QStringLiteral("not enough memory for a picture of %1 x %2 pixels")
                 .arg(width)
                 .arg(height));
    return image;
}

// Precondition is straight (not premultiplied) ARGB32. Each pixel that is not fully opaque has its
// channels scaled by alpha with rounding, e.g. red 200 at alpha 128 becomes (25600 + 127) / 255 =
// 100; qRgb sets alpha to 255, and the image is then relabelled as RGB32 in place, the two formats
// sharing one layout.
void composeOverBlack(QImage& image) {
    Q_ASSERT(image.format() == QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = row[x];
            const unsigned a = qAlpha(p);
            if (a == 255)
                continue;
            const auto over = [a](unsigned c) { return int((c * a + 127) / 255); };
            row[x] = qRgb(over(qRed(p)), over(qGreen(p)), over(qBlue(p)));
        }
    }
    image.reinterpretAsFormat(QImage::Format_RGB32);
}

QImage toOpaqueRgb32(const QImage& image, const QString& name, PictureFormat format) {
    const bool alpha = image.hasAlphaChannel();
    // Pictures without alpha go straight to RGB32; those with alpha pass through ARGB32 so they
    // can be composed over black.
    QImage result = image.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (result.isNull())
        fail(name, format,
             QStringLiteral("not enough memory for a picture of %1 x %2 pixels")
                 .arg(image.width())
                 .arg(image.height()));
    if (alpha)
        composeOverBlack(result);
    return result;
}

} // namespace picturedecoding
