#include "content/folderpolling.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Records what the folder refresh asked for, and whether the control file was still there then.
class Host : public ControlFileHost {
  public:
    explicit Host(QString startDir) : startDir_(std::move(startDir)) {}
    void closeBoard() override { asked << QStringLiteral("close"); }
    void reboot() override { asked << QStringLiteral("reboot"); }
    void screenshot(const QString& path) override {
        asked << QStringLiteral("screenshot ") + path;
        controlFileLeft = QFile::exists(startDir_ + QStringLiteral("SCREENSHOT.APP"));
    }
    QStringList asked;
    bool controlFileLeft = true;

  private:
    QString startDir_;
};

} // namespace

TEST(FolderPolling, AScreenshotIsAskedForOnceAndBeforeTheBoardCloses) {
    QTemporaryDir dir;
    const QString start = dir.path() + u'/';
    TFileListBox files;
    Host host(start);
    for (const char* name : {"SCREENSHOT.APP", "CLOSE.APP"}) {
        QFile f(start + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    pollFolder(files, start, host);
    EXPECT_EQ(host.asked,
              (QStringList{QStringLiteral("screenshot ") + start + QStringLiteral("SCREENSHOT.PNG"),
                           QStringLiteral("close")}));
    // Deleted first, then acted on, as the other control files are: a refresh later asks nothing.
    EXPECT_FALSE(host.controlFileLeft);
    host.asked.clear();
    pollFolder(files, start, host);
    EXPECT_TRUE(host.asked.isEmpty());

    // A folder of that name is no control file.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("SCREENSHOT.APP")));
    pollFolder(files, start, host);
    EXPECT_TRUE(host.asked.isEmpty());
}
