#include "support/eventloop.h"
#include "testclips.h"
#include "video/gstreamer/decoderchoice.h"
#include "video/gstreamer/gstmediabackend.h"
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <malloc.h>

namespace {

// Everything a clip sends to the user-interface thread.
struct Received {
    QList<QImage> frames;
    QList<TMediaBackend::Notice> notices;
    QStringList details;
};

class GstMediaBackendTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // No sound server and no ALSA device: sound goes to the silent sink that keeps time, on
        // every machine alike.
        static QTemporaryDir dir;
        const QString empty = dir.filePath("empty-alsa.conf");
        QFile(empty).open(QIODevice::WriteOnly);
        qputenv("PULSE_SERVER", "unix:/nonexistent/native");
        qputenv("ALSOFT_LOGLEVEL", "0"); // autoaudiosink tries OpenAL, which complains
        qputenv("ALSA_CONFIG_PATH", QFile::encodeName(empty));
    }

    GstMediaBackendTest() {
        backend.onFrame = [this](const TVideoFrame& frame) { got.frames.append(frame.toImage()); };
        backend.onNotice = [this](TMediaBackend::Notice notice, const QString& detail) {
            got.notices.append(notice);
            got.details.append(detail);
        };
    }

    void openOk(const QString& path, QSize size) {
        ASSERT_FALSE(path.isEmpty()) << "the test clip could not be made";
        QString error;
        ASSERT_TRUE(backend.open(path, size, error)) << error.toStdString();
    }

    QString openError(const QString& path) {
        QString error;
        EXPECT_FALSE(backend.open(path, QSize(64, 36), error));
        EXPECT_FALSE(backend.isOpen());
        return error;
    }

    bool waitForEnd(int ms = 15000) {
        return pumpUntil([this] { return !got.notices.isEmpty(); }, ms);
    }

    TGstMediaBackend backend;
    Received got;
};

bool allGreen(const QImage& frame) {
    for (int y : {0, frame.height() / 2, frame.height() - 1})
        for (int x : {0, frame.width() / 2, frame.width() - 1}) {
            const QColor c = frame.pixelColor(x, y);
            if (c.green() < 200 || c.red() > 60 || c.blue() > 60)
                return false;
        }
    return true;
}

// Large blocks (frames) are mapped on their own and counted apart from the rest of the heap.
size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// GStreamer's words for a file it cannot open change between releases: 1.22 finds no type for a
// file of noise, 1.26 lets a parser try it and fail. The board passes on whatever it says.
bool isGStreamer122() {
    guint major = 0, minor = 0, micro = 0, nano = 0;
    gst_version(&major, &minor, &micro, &nano);
    return major == 1 && minor == 22;
}

// The texts the board makes up itself when GStreamer gives none, or too late.
bool isTheBoardsOwnText(const QString& text) {
    return text.isEmpty() || text == "Unknown error code" ||
           text.startsWith("The file did not become ready to play");
}

int threadCount() {
    return static_cast<int>(
        QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

TEST_F(GstMediaBackendTest, EachVideoFormatPlaysToItsEndInTheRequestedSize) {
    TestClips& clips = TestClips::instance();
    for (const QString& path :
         {clips.greenMp4(), clips.greenMpg(), clips.greenAvi(), clips.greenMpeg4Avi()}) {
        SCOPED_TRACE(path.toStdString());
        got = {};
        openOk(path, QSize(320, 100));
        EXPECT_TRUE(backend.hasVideo());
        EXPECT_TRUE(backend.seekToStart());
        EXPECT_TRUE(backend.play());
        ASSERT_TRUE(waitForEnd()) << "no end of play";
        EXPECT_EQ(got.notices, QList{TMediaBackend::Notice::Ended});
        ASSERT_FALSE(got.frames.isEmpty());
        // Stretched to the size asked for, aspect not kept, no borders.
        const QImage& last = got.frames.last();
        EXPECT_EQ(last.size(), QSize(320, 100));
        EXPECT_EQ(last.format(), QImage::Format_RGB32);
        EXPECT_TRUE(allGreen(last));
        // One second at 30 frames a second; a busy machine may drop some.
        EXPECT_GE(backend.framesDecoded(), 10u);
        EXPECT_LE(backend.framesDecoded(), 30u);
        // Each frame reaches the display at most once (a busy display may skip one): the picture
        // shown while paused is the clip's first frame, not one more.
        EXPECT_LE(quint64(got.frames.size()), backend.framesDecoded());
        backend.close();
        EXPECT_FALSE(backend.isOpen());
    }
}

TEST_F(GstMediaBackendTest, AnEmptySizeGivesTheClipsOwnSize) {
    openOk(TestClips::instance().greenMp4(), QSize());
    ASSERT_TRUE(pumpUntil([this] { return !got.frames.isEmpty(); }, 10000)) << "no first frame";
    EXPECT_EQ(got.frames.first().size(), QSize(160, 90));
}

TEST_F(GstMediaBackendTest, TheFrameSizeCanChangeWhileOpen) {
    openOk(TestClips::instance().greenMp4(), QSize(64, 36));
    backend.setFrameSize(QSize(200, 50));
    backend.play();
    ASSERT_TRUE(waitForEnd());
    ASSERT_FALSE(got.frames.isEmpty());
    EXPECT_EQ(got.frames.last().size(), QSize(200, 50));
    EXPECT_TRUE(allGreen(got.frames.last()));
}

TEST_F(GstMediaBackendTest, AClipWithoutPicturePlaysAndEnds) {
    openOk(TestClips::instance().toneMp4(), QSize(64, 36));
    EXPECT_FALSE(backend.hasVideo());
    backend.play();
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(got.notices, QList{TMediaBackend::Notice::Ended});
    EXPECT_TRUE(got.frames.isEmpty());
}

TEST_F(GstMediaBackendTest, FilesThatCannotBeOpenedGiveGStreamersText) {
    TestClips& clips = TestClips::instance();
    const QString noise = clips.noiseMp4();
    const QString truncated = clips.truncatedMp4();
    ASSERT_FALSE(noise.isEmpty());
    ASSERT_FALSE(truncated.isEmpty());
    const QString noiseError = openError(noise);
    EXPECT_FALSE(isTheBoardsOwnText(noiseError)) << noiseError.toStdString();
    if (isGStreamer122()) {
        EXPECT_EQ(noiseError.toStdString(), "Could not determine type of stream.");
    }
    // Now and then GStreamer's decodebin swallows the demuxer's error: it arrives while the
    // demuxer is still on trial as a candidate element, whose errors decodebin holds back and
    // drops once the trial succeeded. The open then fails at its time limit instead.
    const QString truncatedError = openError(truncated);
    EXPECT_TRUE(truncatedError == "This file contains no playable streams." ||
                truncatedError == "The file did not become ready to play within 10 s.")
        << truncatedError.toStdString();
    EXPECT_EQ(openError(QDir::temp().filePath("tavorel-no-such-clip.mp4")), "Resource not found.");
    // A failed open leaves nothing that could report later.
    pumpEvents(300);
    EXPECT_TRUE(got.notices.isEmpty());
}

// A QuickTime reference movie: its movie box only names another location (here an address),
// which the clip's demuxer announces as a redirect.
QByteArray referenceMovie(const QByteArray& location) {
    const auto box = [](const char* type, const QByteArray& payload) {
        QByteArray b;
        const quint32 size = 8 + payload.size();
        for (int shift : {24, 16, 8, 0})
            b.append(char((size >> shift) & 0xff));
        return b + QByteArray(type, 4) + payload;
    };
    QByteArray url = location + '\0';
    QByteArray length;
    for (int shift : {24, 16, 8, 0})
        length.append(char((url.size() >> shift) & 0xff));
    const QByteArray rdrf = box("rdrf", QByteArray(4, '\0') + "url " + length + url);
    return box("ftyp", QByteArray("qt  ") + QByteArray(4, '\0') + "qt  ") +
           box("moov", box("rmra", box("rmda", rdrf)));
}

TEST_F(GstMediaBackendTest, AReferenceMovieIsNotFollowedAndFailsToOpen) {
    QTemporaryDir dir;
    QFile file(dir.filePath("reference.mp4"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(referenceMovie("http://127.0.0.1:9/elsewhere.mp4"));
    file.close();
    EXPECT_EQ(openError(file.fileName()).toStdString(),
              "The clip would reach beyond its own file (redirect) and is not played.");
}

TEST_F(GstMediaBackendTest, AClipClosedBeforeItsEndReportsNothing) {
    openOk(TestClips::instance().greenMp4(), QSize(64, 36));
    backend.play();
    ASSERT_TRUE(pumpUntil([this] { return backend.framesDecoded() >= 3; }, 10000));
    backend.close();
    EXPECT_EQ(backend.framesDecoded(), 0u);
    // The next clip stays paused; nothing of the first may arrive in its time.
    openOk(TestClips::instance().greenMp4(), QSize(64, 36));
    got = {};
    pumpEvents(1800);
    EXPECT_TRUE(got.notices.isEmpty());
    for (const QImage& f : got.frames)
        EXPECT_EQ(f.size(), QSize(64, 36));
}

TEST_F(GstMediaBackendTest, RewindPlaysTheClipAgainFromItsStart) {
    openOk(TestClips::instance().greenMp4(), QSize(64, 36));
    backend.play();
    ASSERT_TRUE(waitForEnd());
    const quint64 once = backend.framesDecoded();
    got = {};
    EXPECT_TRUE(backend.seekToStart());
    backend.play();
    ASSERT_TRUE(waitForEnd()) << "no second end after rewinding";
    // The whole clip came again, not only its last frame.
    EXPECT_GE(backend.framesDecoded() - once, 10u);
}

TEST_F(GstMediaBackendTest, OpeningAndClosingManyClipsLeavesNoThreadsBehind) {
    const QString path = TestClips::instance().greenMp4();
    ASSERT_FALSE(path.isEmpty());
    auto cycle = [&] {
        QString error;
        ASSERT_TRUE(backend.open(path, QSize(64, 36), error)) << error.toStdString();
        backend.play();
        pumpUntil([this] { return backend.framesDecoded() >= 1; }, 5000);
        backend.close();
    };
    for (int i = 0; i < 3; ++i)
        cycle();
    pumpEvents(200);
    const int settled = threadCount();
    for (int i = 0; i < 30; ++i)
        cycle();
    pumpEvents(200);
    // GStreamer keeps a few idle threads in its pool; a leak would grow with the count.
    EXPECT_LE(threadCount(), settled + 4);
}

TEST_F(GstMediaBackendTest, ClipsPlayedToTheirEndLeaveNoMemoryBehind) {
    // Full-HD frames are 8 MB each: a pipeline kept alive after close shows at once.
    const QString path = TestClips::instance().greenMp4();
    ASSERT_FALSE(path.isEmpty());
    auto cycle = [&] {
        got = {};
        openOk(path, QSize(1920, 1080));
        backend.play();
        ASSERT_TRUE(waitForEnd()) << "no end of play";
        got = {};
        backend.close();
    };
    cycle();
    pumpEvents(200);
    const size_t settled = heapInUse();
    for (int i = 0; i < 4; ++i)
        cycle();
    pumpEvents(200);
    const size_t after = heapInUse();
    EXPECT_LT(after, settled + 24 * 1024 * 1024)
        << "heap in use grew from " << settled / 1024 << " KiB to " << after / 1024 << " KiB";
}

} // namespace

// --- Hardware decoders ----------------------------------------------------------------------

namespace {

// A hardware H.264 decoder that never decodes: it takes the stream and fails at its first buffer,
// as a V4L2 decoder that cannot start a clip does.
struct FailingDecoder {
    GstElement parent;
};
struct FailingDecoderClass {
    GstElementClass parent;
};

G_DEFINE_TYPE(FailingDecoder, failing_decoder, GST_TYPE_ELEMENT)

GstStaticPadTemplate failingSink =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS("video/x-h264"));
GstStaticPadTemplate failingSrc =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS("video/x-raw"));

GstFlowReturn failingChain(GstPad*, GstObject* parent, GstBuffer* buffer) {
    gst_buffer_unref(buffer);
    GST_ELEMENT_ERROR(parent, STREAM, DECODE, ("the test decoder cannot start"), (nullptr));
    return GST_FLOW_ERROR;
}

void failing_decoder_class_init(FailingDecoderClass* klass) {
    auto* element = GST_ELEMENT_CLASS(klass);
    gst_element_class_add_static_pad_template(element, &failingSink);
    gst_element_class_add_static_pad_template(element, &failingSrc);
    gst_element_class_set_static_metadata(element, "Failing decoder",
                                          "Codec/Decoder/Video/Hardware",
                                          "Fails at the first buffer", "Tavorel tests");
}

void failing_decoder_init(FailingDecoder* self) {
    GstPad* sink = gst_pad_new_from_static_template(&failingSink, "sink");
    gst_pad_set_chain_function(sink, failingChain);
    gst_element_add_pad(GST_ELEMENT(self), sink);
    gst_element_add_pad(GST_ELEMENT(self), gst_pad_new_from_static_template(&failingSrc, "src"));
}

} // namespace

// A hardware decoder is taken before the software ones, whatever its rank; one that cannot start
// the clip gives way to software decoding, and the clip plays with no failure.
TEST_F(GstMediaBackendTest, AHardwareDecoderThatFailsGivesWayToSoftware) {
    const QString clip = TestClips::instance().greenMp4();
    ASSERT_FALSE(clip.isEmpty());
    gst_init(nullptr, nullptr);
    ASSERT_TRUE(gst_element_register(nullptr, "tavoreltestfaildec", GST_RANK_MARGINAL,
                                     failing_decoder_get_type()));
    GstPluginFeature* feature = GST_PLUGIN_FEATURE(gst_element_factory_find("tavoreltestfaildec"));
    // Ranked as the board ranks hardware decoders when it starts GStreamer.
    gst_plugin_feature_set_rank(feature, kHardwareDecoderRank);

    openOk(clip, QSize(64, 36));
    EXPECT_EQ(backend.clipDecoder().toStdString().rfind("avdec_h264", 0), 0u)
        << backend.clipDecoder().toStdString();
    EXPECT_TRUE(backend.play());
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(got.notices, QList{TMediaBackend::Notice::Ended});
    EXPECT_TRUE(!got.frames.isEmpty() && allGreen(got.frames.last()));

    // Out of the way of the other tests: a decoder of rank none is never chosen.
    gst_plugin_feature_set_rank(feature, GST_RANK_NONE);
    gst_object_unref(feature);
}

TEST(DecoderChoice, HardwareVideoDecodersComeFirstAndNothingElseIsRanked) {
    EXPECT_EQ(boardRank(QStringLiteral("Codec/Decoder/Video/Hardware"), 0), kHardwareDecoderRank);
    EXPECT_EQ(boardRank(QStringLiteral("Codec/Decoder/Video/Hardware"), GST_RANK_SECONDARY),
              kHardwareDecoderRank);
    EXPECT_GT(kHardwareDecoderRank, int(GST_RANK_PRIMARY));
    // One ranked higher already keeps its rank; software decoders, audio and parsers keep theirs.
    EXPECT_EQ(boardRank(QStringLiteral("Codec/Decoder/Video/Hardware"), 512), std::nullopt);
    EXPECT_EQ(boardRank(QStringLiteral("Codec/Decoder/Video"), GST_RANK_PRIMARY), std::nullopt);
    EXPECT_EQ(boardRank(QStringLiteral("Codec/Decoder/Audio/Hardware"), 0), std::nullopt);
    EXPECT_EQ(boardRank(QStringLiteral("Codec/Parser/Converter/Video"), 0), std::nullopt);
}
