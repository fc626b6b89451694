/*
 * Drives TWebBrowser through a fake TWebViewBackend that writes every engine request into a shared
 * EngineLog. A test plays the engine by calling the stored load, failure and request-check
 * callbacks, and by answering script calls by index. The fixture gives the browser a widget to
 * fill, an access rule, fixed address facts and a monotonic clock that reads the member now, which
 * tests advance by hand. The tests cover when a page is created and when a worn or silent one is
 * replaced at an about:blank step, and how scroll steps are held and merged. They also cover how
 * late, failed or dropped answers reach handlers or the report, and three free functions of the
 * engine setup.
 */
#include "core/errorreport.h"
#include "core/errors.h"
#include "support/eventloop.h"
#include "web/webbrowser.h"
#include "web/webenginesetup.h"
#include "web/webviewbackend.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QOpenGLContext>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <climits>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

namespace {

// What a fake engine was asked, and the answers it still owes; it outlives the browser so that a
// test can answer after the browser has gone.
struct EngineLog {
    int created = 0;
    QStringList addresses;
    QStringList scripts;
    // Script callbacks, in the order runScript received them; tests answer one by its index.
    std::vector<std::function<void(const QVariant&)>> pending;
    QString refuse; // not empty: navigate refuses with this text
    // Copied from the backend on each navigate, so these hold the callbacks of the page that
    // navigated last; a copy a test keeps acts as a notice from a page since replaced.
    std::function<void(const QString&)> loaded;
    std::function<void(const QString&, const QString&)> failed;
    std::function<QString(const QUrl&, WebRequestKind)> check;
    // Turns null once the view is deleted, which is how tests see a page go with its browser or at
    // a renewal.
    QPointer<QWidget> view;

    // The callback is moved out before it runs, because it may queue further scripts whose
    // push_back can reallocate pending; its slot is left empty, so each index is answered once.
    void answer(size_t i, const QVariant& value) {
        auto done = std::move(pending.at(i));
        done(value);
    }
};

class FakeWebViewBackend : public TWebViewBackend {
  public:
    FakeWebViewBackend(QWidget* parent, std::shared_ptr<EngineLog> log)
        : log_(std::move(log)), view_(new QWidget(parent)) {
        ++log_->created;
        log_->view = view_;
    }
    // The view is deleted with its backend, not left to its parent, so a replaced page's widget
    // goes at once.
    ~FakeWebViewBackend() override { delete view_.data(); }
    QWidget* widget() override { return view_; }
    // The callbacks are stored before the refusal check, so a refused navigation still updates
    // them but adds nothing to addresses.
    bool navigate(const QString& address, QString& error) override {
        log_->loaded = onLoaded;
        log_->failed = onFailed;
        log_->check = checkRequest;
        if (!log_->refuse.isEmpty()) {
            error = log_->refuse;
            return false;
        }
        log_->addresses << address;
        return true;
    }
    void runScript(const QString& script, std::function<void(const QVariant&)> done) override {
        log_->scripts << script;
        log_->pending.push_back(std::move(done));
    }

  private:
    std::shared_ptr<EngineLog> log_;
    QPointer<QWidget> view_;
};

class WebBrowserTest : public ::testing::Test {
  protected:
    void SetUp() override {
        window.resize(640, 400);
        // The factory captures the shared log by value, so the log outlives the browser and every
        // backend; reports collects the texts sent to the error report.
        browser = new TWebBrowser(
            &window,
            [log = log](QWidget* parent) {
                return std::make_unique<FakeWebViewBackend>(parent, log);
            },
            [this](const QString& text) { reports << text; });
        browser->setGeometry(window.rect());
        // The folder /show holds page.html; every address of the machine may be reached.
        browser->setAccessRule(TWebAccessRule{QStringLiteral("/show/"), true});
        TWebAddressFacts facts;
        // Only the folder and page.html resolve; any other file path gives an empty string and is
        // refused.
        facts.realPath = [](const QString& path) {
            return path == QLatin1String("/show") || path == QLatin1String("/show/page.html")
                       ? path
                       : QString();
        };
        // Every name resolves to no address, which the rule treats as another machine.
        facts.addressesOf = [](const QString&) { return QList<QHostAddress>{}; };
        browser->setAddressFacts(facts);
        browser->setMonotonicClock([this] { return now; });
        window.show();
    }

    // The deadline timer is looked up by its object name, so these tests depend on that name
    // inside TWebBrowser.
    QTimer* loadDeadline() { return browser->findChild<QTimer*>(QStringLiteral("loadDeadline")); }

    // Declared before window and so destroyed after it: the browser, a child of window, is deleted
    // while the log and reports it writes to still exist.
    std::shared_ptr<EngineLog> log = std::make_shared<EngineLog>();
    std::int64_t now = 1000000;
    QStringList reports;
    QWidget window;
    TWebBrowser* browser = nullptr;
};

TEST_F(WebBrowserTest, TheEngineStartsWithTheFirstNavigationOnlyAndFillsTheLayer) {
    EXPECT_FALSE(browser->engineStarted());
    browser->RunStatements({QStringLiteral("x = 1;")}, [](const QString&) {});
    browser->ScrollBy(0, 5, [](const QString&) {});
    EXPECT_EQ(log->created, 0) << "scripts and scrolling alone must not start the engine";

    // Both addresses go through one backend, created by the first Navigate.
    browser->Navigate(QStringLiteral("about:blank"));
    browser->Navigate(QStringLiteral("http://127.0.0.1/page.html"));
    EXPECT_TRUE(browser->engineStarted());
    EXPECT_EQ(log->created, 1);
    EXPECT_EQ(log->addresses, QStringList({QStringLiteral("about:blank"),
                                           QStringLiteral("http://127.0.0.1/page.html")}));
    ASSERT_TRUE(log->view);
    EXPECT_EQ(log->view->parentWidget(), browser);
    EXPECT_EQ(log->view->geometry(), browser->rect());
    // The view must be an ordinary child widget that follows the browser's size, checked again
    // after a resize.
    EXPECT_FALSE(log->view->testAttribute(Qt::WA_NativeWindow));
    browser->resize(300, 200);
    EXPECT_EQ(log->view->geometry(), QRect(0, 0, 300, 200));
}

TEST_F(WebBrowserTest, ARefusedNavigationRaises) {
    log->refuse = QStringLiteral("Invalid address: ::");
    try {
        browser->Navigate(QStringLiteral("::"));
        FAIL() << "no error raised";
    } catch (const EError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Invalid address: ::"));
    }
}

TEST_F(WebBrowserTest, LoadNoticesReachTheHandlersAndTheirErrorsGoToTheReport) {
    int complete = 0, failed = 0;
    // The handler throws on both of its calls; each throw lands in the report with a full stop
    // added, and the notices still count.
    browser->OnDocumentComplete = [&] {
        ++complete;
        throw EError(QStringLiteral("handler failed"));
    };
    browser->OnNavigateError = [&] { ++failed; };
    browser->Navigate(QStringLiteral("http://127.0.0.1/"));
    log->loaded(QStringLiteral("http://127.0.0.1/"));
    log->failed(QStringLiteral("http://127.0.0.1:1/"), QStringLiteral("refused"));
    log->loaded(QStringLiteral("about:blank"));
    EXPECT_EQ(complete, 2);
    EXPECT_EQ(failed, 1);
    // loadsEnded counts loads ended either way: two completions and one failure make 3.
    EXPECT_EQ(browser->loadsEnded(), 3u);
    EXPECT_EQ(reports,
              QStringList({QStringLiteral("handler failed."), QStringLiteral("handler failed.")}));
}

TEST_F(WebBrowserTest, StatementsRunInOrderAndTheFirstFailureIsHandedOn) {
    browser->Navigate(QStringLiteral("about:blank"));
    QStringList results;
    const QStringList steps{QStringLiteral("document.body.style.borderStyle = 'none';"),
                            QStringLiteral("document.body.style.overflowY = 'hidden';")};
    // Each RunStatements call sends one script holding both statements in the given order.
    for (int i = 0; i < 3; ++i)
        browser->RunStatements(steps, [&](const QString& failure) { results << failure; });
    ASSERT_EQ(log->scripts.size(), 3);
    const QString& script = log->scripts[0];
    EXPECT_LT(script.indexOf(steps[0]), script.indexOf(steps[1]));
    EXPECT_GE(script.indexOf(steps[0]), 0);

    // An empty string means success and is handed on as an empty text, and a string is the first
    // failure. An invalid QVariant calls no handler at all, so three runs give two results.
    log->answer(0, QString());
    log->answer(1, QStringLiteral("document.body.style.borderStyle = 'none';: body is null"));
    // A document replaced before the statements ran answers nothing useful: no result.
    log->answer(2, QVariant());
    EXPECT_EQ(results,
              QStringList({QString(), QStringLiteral("document.body.style.borderStyle = 'none';: "
                                                     "body is null")}));
}

TEST_F(WebBrowserTest, AScrollFailureIsReportedOncePerLoadedPage) {
    browser->Navigate(QStringLiteral("about:blank"));
    log->loaded(QStringLiteral("http://127.0.0.1/a"));
    int failures = 0;
    auto onFailure = [&](const QString& text) {
        ++failures;
        EXPECT_EQ(text, QStringLiteral("window.scrollBy(0, 5): no"));
    };
    // Each tick answers the newest call with the same failure; only the first per loaded page
    // reaches the handler, and a new load allows one more.
    for (int tick = 0; tick < 10; ++tick) {
        browser->ScrollBy(0, 5, onFailure);
        log->answer(log->pending.size() - 1, QStringLiteral("window.scrollBy(0, 5): no"));
    }
    EXPECT_EQ(failures, 1);

    log->loaded(QStringLiteral("http://127.0.0.1/b"));
    for (int tick = 0; tick < 10; ++tick) {
        browser->ScrollBy(0, 5, onFailure);
        log->answer(log->pending.size() - 1, QStringLiteral("window.scrollBy(0, 5): no"));
    }
    EXPECT_EQ(failures, 2);
    // A failure raised by the handler goes to the report and not into the engine.
    browser->OnDocumentComplete = [] {};
    log->loaded(QStringLiteral("http://127.0.0.1/c"));
    // A throwing handler's text goes to the report with a full stop, as load handlers' errors do.
    browser->ScrollBy(0, 5, [](const QString& text) { throw EError(text); });
    log->answer(log->pending.size() - 1, QStringLiteral("window.scrollBy(0, 5): no"));
    EXPECT_EQ(reports, QStringList({QStringLiteral("window.scrollBy(0, 5): no.")}));
}

TEST_F(WebBrowserTest, ScrollingHoldsBackDistanceWhileTheEngineIsBusy) {
    browser->Navigate(QStringLiteral("about:blank"));
    // Five steps of 4: two are sent and three, 12 in all, are held. When the first answer frees a
    // slot, the next step of -1 goes out merged with them as 11.
    for (int tick = 0; tick < 5; ++tick)
        browser->ScrollBy(0, 4, [](const QString&) {});
    // Two steps are on their way; the other three wait and go together with the next one.
    ASSERT_EQ(log->scripts.size(), 2);
    EXPECT_TRUE(log->scripts[0].contains(QStringLiteral("window.scrollBy(0, 4)")));
    log->answer(0, QString());
    browser->ScrollBy(0, -1, [](const QString&) {});
    ASSERT_EQ(log->scripts.size(), 3);
    EXPECT_TRUE(log->scripts[2].contains(QStringLiteral("window.scrollBy(0, 11)")))
        << log->scripts[2].toStdString();

    // Held distances do not overflow.
    log->answer(1, QString());
    log->answer(2, QString());
    // Answers 1 and 2 free both slots and the two steps of 0 fill them again, so both INT_MAX
    // steps are held. Answering 3 sends the held sum plus 1, expected capped at INT_MAX.
    for (int tick = 0; tick < 2; ++tick)
        browser->ScrollBy(0, 0, [](const QString&) {});
    browser->ScrollBy(0, INT_MAX, [](const QString&) {});
    browser->ScrollBy(0, INT_MAX, [](const QString&) {});
    log->answer(3, QString());
    browser->ScrollBy(0, 1, [](const QString&) {});
    EXPECT_TRUE(log->scripts.last().contains(QStringLiteral("window.scrollBy(0, 2147483647)")))
        << log->scripts.last().toStdString();
}

TEST_F(WebBrowserTest, AnswersAfterTheBrowserHasGoneAreDropped) {
    browser->Navigate(QStringLiteral("about:blank"));
    bool called = false;
    browser->RunStatements({QStringLiteral("x = 1;")}, [&](const QString&) { called = true; });
    browser->ScrollBy(0, 5, [&](const QString&) { called = true; });
    // Deleting the browser deletes its backend and view; answers given afterwards reach neither
    // handlers nor the report.
    delete browser;
    EXPECT_FALSE(log->view) << "the engine's view goes with the browser";
    log->answer(0, QString());
    log->answer(1, QStringLiteral("window.scrollBy(0, 5): no"));
    EXPECT_FALSE(called);
    EXPECT_TRUE(reports.isEmpty());
}

TEST_F(WebBrowserTest, AWornPageIsReplacedOnlyAtTheBlankStepBetweenItems) {
    // After three ended loads the page is worn; the statement below is still sent to it.
    browser->setLoadsPerPage(3);
    int complete = 0;
    browser->OnDocumentComplete = [&] { ++complete; };
    browser->Navigate(QStringLiteral("about:blank"));
    for (int i = 0; i < 3; ++i)
        log->loaded(QStringLiteral("http://127.0.0.1/%1").arg(i));
    const QPointer<QWidget> first = log->view;
    bool oldAnswer = false;
    browser->RunStatements({QStringLiteral("x = 1;")}, [&](const QString&) { oldAnswer = true; });

    browser->Navigate(QStringLiteral("http://127.0.0.1/next"));
    EXPECT_EQ(log->created, 1) << "a page with content to show is never replaced";
    // The blank step replaces the worn page: a second backend, one renewal, the old view deleted,
    // and a new view placed as the first one was and sent to about:blank.
    browser->Navigate(QStringLiteral("about:blank"));
    EXPECT_EQ(log->created, 2);
    EXPECT_EQ(browser->pagesRenewed(), 1u);
    EXPECT_FALSE(first) << "the old page, and with it its renderer, is gone";
    ASSERT_TRUE(log->view);
    EXPECT_EQ(log->view->parentWidget(), browser);
    EXPECT_EQ(log->view->geometry(), browser->rect());
    EXPECT_EQ(log->addresses.last(), QStringLiteral("about:blank"));

    // Answer 0 belongs to the old page and is dropped. log->loaded now holds the new page's
    // callback, giving the fourth completion.
    log->answer(0, QString());
    EXPECT_FALSE(oldAnswer) << "an answer meant for the old page";
    log->loaded(QStringLiteral("about:blank"));
    EXPECT_EQ(complete, 4) << "the new page reports as the old one did";
    browser->Navigate(QStringLiteral("about:blank"));
    EXPECT_EQ(log->created, 2) << "counted afresh on the new page";
}

TEST_F(WebBrowserTest, RefusedAddressesNeverReachTheEngineAndFailAfterTheStep) {
    int failed = 0;
    browser->OnNavigateError = [&] { ++failed; };
    browser->Navigate(QStringLiteral("about:blank"));
    for (const char* refused :
         {"file:///etc/passwd", "/etc/passwd", "view-source:http://127.0.0.1/", "javascript:1",
          "data:text/html,<p>x</p>"})
        browser->Navigate(QString::fromLatin1(refused));
    browser->Navigate(QStringLiteral("file:///show/page.html"));
    // Refused addresses never reach navigate; only about:blank and the file inside the folder are
    // logged.
    EXPECT_EQ(log->addresses, QStringList({QStringLiteral("about:blank"),
                                           QStringLiteral("file:///show/page.html")}));
    EXPECT_EQ(failed, 0) << "reported after the step, as the engine's own failures are";
    // Their failures are posted, so OnNavigateError fires for all five only once events are
    // processed.
    QCoreApplication::processEvents();
    EXPECT_EQ(failed, 5);
    EXPECT_TRUE(reports.isEmpty());

    // The engine asks the same rule for everything the page loads.
    ASSERT_TRUE(log->check);
    EXPECT_FALSE(log->check(QUrl(QStringLiteral("file:///etc/hostname")), WebRequestKind::Resource)
                     .isEmpty());
    EXPECT_TRUE(log->check(QUrl(QStringLiteral("http://127.0.0.1/a.png")), WebRequestKind::Resource)
                    .isEmpty());
    browser->setAccessRule(TWebAccessRule{QStringLiteral("/show/"), false});
    EXPECT_FALSE(
        log->check(QUrl(QStringLiteral("http://127.0.0.1/a.png")), WebRequestKind::Resource)
            .isEmpty());
}

TEST_F(WebBrowserTest, ALoadNotEndedInTimeIsGivenUpWithItsPage) {
    int failed = 0, complete = 0;
    browser->OnNavigateError = [&] { ++failed; };
    browser->OnDocumentComplete = [&] { ++complete; };
    ASSERT_NE(loadDeadline(), nullptr);
    browser->Navigate(QStringLiteral("about:blank"));
    browser->Navigate(QStringLiteral("http://127.0.0.1/slow"));
    EXPECT_TRUE(loadDeadline()->isActive());
    // The deadline runs for loadSeconds in milliseconds and stops when the load ends.
    EXPECT_EQ(loadDeadline()->interval(), browser->loadSeconds() * 1000);
    log->loaded(QStringLiteral("http://127.0.0.1/slow"));
    EXPECT_FALSE(loadDeadline()->isActive()) << "a load that ended is not given up";

    browser->Navigate(QStringLiteral("about:blank"));
    browser->Navigate(QStringLiteral("http://127.0.0.1/never"));
    const QPointer<QWidget> old = log->view;
    auto oldLoaded = log->loaded;
    // Invoking the timeout signal fires the deadline at once. The load then fails, the page is
    // deleted and counted as renewed, and the old page's copied load notice no longer counts.
    QMetaObject::invokeMethod(loadDeadline(), "timeout");
    EXPECT_EQ(failed, 1) << "a load given up fails as an unreachable one";
    EXPECT_FALSE(old) << "the page, and its renderer with it, is gone";
    EXPECT_EQ(browser->pagesRenewed(), 1u);
    oldLoaded(QStringLiteral("http://127.0.0.1/never"));
    EXPECT_EQ(complete, 1) << "a late notice of the old page is dropped";

    browser->Navigate(QStringLiteral("about:blank"));
    EXPECT_EQ(log->created, 2) << "the next item gets a fresh page";
    EXPECT_TRUE(reports.isEmpty());
}

TEST_F(WebBrowserTest, APageThatStopsAnsweringIsReplacedAtTheBlankStep) {
    // A step sent and answered, then 5000 clock units pass before the blank step: a page that
    // answered is kept however long ago that was.
    browser->Navigate(QStringLiteral("about:blank"));
    log->loaded(QStringLiteral("about:blank"));
    browser->ScrollBy(0, 5, [](const QString&) {});
    log->answer(0, QString());
    now += 5000;
    browser->Navigate(QStringLiteral("about:blank"));
    log->loaded(QStringLiteral("about:blank"));
    EXPECT_EQ(log->created, 1) << "a page that answers is kept";

    // The page's own script holds its renderer: the scroll step is never answered.
    browser->ScrollBy(0, 5, [](const QString&) {});
    now += 200;
    browser->Navigate(QStringLiteral("about:blank"));
    log->loaded(QStringLiteral("about:blank"));
    EXPECT_EQ(log->created, 1) << "an answer may take a moment";
    now += 1000;
    browser->Navigate(QStringLiteral("http://127.0.0.1/next"));
    EXPECT_EQ(log->created, 1) << "a page with content to show is never replaced";
    browser->Navigate(QStringLiteral("about:blank"));
    EXPECT_EQ(log->created, 2);

    // A load still under way at the blank step: its renderer may be held too.
    browser->Navigate(QStringLiteral("http://127.0.0.1/busy"));
    browser->Navigate(QStringLiteral("about:blank"));
    EXPECT_EQ(log->created, 2) << "a load just begun";
    now += 1000;
    browser->Navigate(QStringLiteral("about:blank"));
    EXPECT_EQ(log->created, 3);
}

TEST_F(WebBrowserTest, StatementsNotAnsweredInTimeEndWithAFailure) {
    // The statement timeout runs on real timers, not the fixture clock, so the loop processes
    // events for up to 10 s of wall time until the failure arrives.
    browser->setLoadSeconds(1);
    browser->Navigate(QStringLiteral("about:blank"));
    log->loaded(QStringLiteral("about:blank"));
    QStringList results;
    browser->RunStatements({QStringLiteral("x = 1;")}, [&](const QString& r) { results << r; });
    QElapsedTimer waited;
    waited.start();
    while (results.isEmpty() && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(results, QStringList({QStringLiteral("the page did not answer within 1 s")}));
    log->answer(0, QString());
    EXPECT_EQ(results.size(), 1) << "the late answer is dropped";

    // Answered for a document that was replaced, or sent to one replaced since: nothing to wait
    // for.
    browser->RunStatements({QStringLiteral("x = 2;")}, [&](const QString& r) { results << r; });
    // x = 2 is answered with an invalid QVariant, and x = 3 is followed by a new load before any
    // answer. Neither may end in the timeout failure once 2.5 s of events have passed.
    log->answer(1, QVariant());
    browser->RunStatements({QStringLiteral("x = 3;")}, [&](const QString& r) { results << r; });
    log->loaded(QStringLiteral("about:blank"));
    pumpEvents(2500);
    EXPECT_EQ(results.size(), 1) << results.join(QLatin1Char('|')).toStdString();
}

TEST(WebEngineAddress, AddressesWithASchemeAreKeptAndOthersCompletedAsInAnAddressBar) {
    EXPECT_EQ(webEngineAddress(QStringLiteral("http://127.0.0.1:8080/a b?x=1")),
              QStringLiteral("http://127.0.0.1:8080/a b?x=1"));
    EXPECT_EQ(webEngineAddress(QStringLiteral("about:blank")), QStringLiteral("about:blank"));
    EXPECT_EQ(webEngineAddress(QStringLiteral("file:///srv/show/page.html")),
              QStringLiteral("file:///srv/show/page.html"));
    EXPECT_EQ(webEngineAddress(QStringLiteral("/srv/show/page one.html")),
              QStringLiteral("file:///srv/show/page one.html"));
    EXPECT_EQ(webEngineAddress(QStringLiteral("www.example.com")),
              QStringLiteral("http://www.example.com"));
    EXPECT_EQ(webEngineAddress(QString()), QString());
    EXPECT_EQ(webEngineAddress(QStringLiteral("   ")), QString());
}

TEST(WebEngineSandbox, SwitchedOffForRootOnly) {
    // Called twice: the result must be the same on a repeated call, and only under root is the
    // sandbox switched off through the environment variable.
    const bool root = geteuid() == 0;
    EXPECT_EQ(prepareWebEngineSandbox(), root);
    EXPECT_EQ(prepareWebEngineSandbox(), root);
    if (root) {
        EXPECT_EQ(qgetenv("QTWEBENGINE_DISABLE_SANDBOX"), QByteArray("1"));
    }
}

// The engine's module, loaded after the application object exists, sets up the OpenGL context its
// pages share with the window, as the engine does itself when linked into a program. The step it
// calls for that has no public header: a new Qt release that changes it fails here.
TEST(WebEngineModule, SetsUpTheContextItsPagesShareWithTheWindow) {
    QWidget parent;
    std::unique_ptr<TWebViewBackend> backend = makeDefaultWebViewBackend(&parent);
    ASSERT_NE(backend, nullptr);
    EXPECT_TRUE(QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts));
    EXPECT_NE(QOpenGLContext::globalShareContext(), nullptr);
    backend.reset();
}

} // namespace
