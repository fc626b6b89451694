#include "web/webbrowser.h"

#include "brevutil/monotonicclock.h"
#include "core/diagnostics.h"
#include "core/errorreport.h"
#include "core/errors.h"
#include "web/webaddressfacts.h"
#include "web/webenginesetup.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaObject>
#include <QResizeEvent>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <malloc.h>
#include <utility>

namespace {

// A script that runs each statement in turn and gives "" when all ran, or the failing statement
// and the reason. Each statement runs in its own function, so a failing one leaves nothing half
// done behind it but its own effect. The engine runs the script some time after the load notice:
// by then a navigation asked for meanwhile may have put a new document in place that is still
// being read (and has no body yet). That document is not the one that was loaded; the script
// leaves it alone and gives null, and the new document's own notice follows.
QString statementsScript(const QStringList& statements) {
    QString script = QStringLiteral("(function () {\n"
                                    "  if (document.readyState === 'loading') return null;\n"
                                    "  var steps = [\n");
    for (const QString& statement : statements)
        script += QStringLiteral("    function () { ") + statement + QStringLiteral(" },\n");
    const QByteArray texts =
        QJsonDocument(QJsonArray::fromStringList(statements)).toJson(QJsonDocument::Compact);
    script += QStringLiteral("  ];\n  var texts = ") + QString::fromUtf8(texts) +
              QStringLiteral(";\n"
                             "  for (var i = 0; i < steps.length; ++i) {\n"
                             "    try { steps[i](); } catch (e) {\n"
                             "      return texts[i] + ': ' + ((e && e.message) || String(e));\n"
                             "    }\n"
                             "  }\n"
                             "  return '';\n"
                             "})()");
    return script;
}

// Distances held back add up without overflowing: the page cannot move further than that anyway.
int addClamped(int a, int b) {
    return static_cast<int>(std::clamp<qint64>(qint64(a) + b, INT_MIN, INT_MAX));
}

// The C library's heap in the journal every so many loads: the web engine's browser side runs in
// the board's own process, and memory it keeps from page to page shows here first.
void noteHeap(quint64 loads) {
    if (!diag::enabled() || loads % 100 != 0)
        return;
    const struct mallinfo2 heap = mallinfo2();
    diag::event("web", QStringLiteral("heap after %1 loads: %2 kB in use, %3 kB held")
                           .arg(loads)
                           .arg(heap.uordblks / 1024 + heap.hblkhd / 1024)
                           .arg(heap.arena / 1024 + heap.hblkhd / 1024));
}

// A script unanswered this long, or a load not ended, means a renderer held by the page's own
// scripts: answers come within milliseconds otherwise, and the step between items (about:blank)
// ends at once.
constexpr std::int64_t answerWaitMs = 1000;

// Refused documents of one load written to the journal; a page that keeps asking for refused
// addresses must not fill it.
constexpr int refusalsWritten = 10;

} // namespace

TWebBrowser::TWebBrowser(QWidget* parent, TWebViewBackendFactory makeBackend,
                         ErrorPresenter presenter)
    : QWidget(parent), makeBackend_(std::move(makeBackend)), presenter_(std::move(presenter)),
      facts_(systemWebAddressFacts()), now_([] { return monotonicMs(); }) {
    if (const int n = qEnvironmentVariableIntValue("TAVOREL_WEB_LOADS_PER_PAGE"); n > 0)
        loadsPerPage_ = quint64(n);
    loadDeadline_ = new QTimer(this);
    loadDeadline_->setObjectName(QStringLiteral("loadDeadline"));
    loadDeadline_->setSingleShot(true);
    connect(loadDeadline_, &QTimer::timeout, this, [this] { giveUpLoad(); });
    setLoadSeconds(qEnvironmentVariableIntValue("TAVOREL_WEB_LOAD_SECONDS"));
    setAutoFillBackground(true);
    setPalette(QPalette(Qt::black));
}

void TWebBrowser::setLoadSeconds(int seconds) {
    loadSeconds_ = seconds > 0 ? seconds : 30;
    loadDeadline_->setInterval(std::chrono::seconds(loadSeconds_));
}

TWebBrowser::~TWebBrowser() {
    alive_.reset();
    backend_.reset();
}

void TWebBrowser::startEngine() {
    if (pagesRenewed_ == 0)
        diag::event("web", QStringLiteral("the web engine starts"));
    backend_ = makeBackend_(this);
    std::weak_ptr<int> alive = alive_;
    backend_->checkRequest = [this, alive](const QUrl& url, WebRequestKind kind) {
        if (alive.expired())
            return QStringLiteral("the page is gone");
        return checkRequest(url, kind);
    };
    backend_->onLoaded = [this, alive](const QString& url) {
        if (alive.expired())
            return;
        diag::event("web", QStringLiteral("loaded ") + url);
        loadEnded();
        if (OnDocumentComplete)
            runReported(OnDocumentComplete, presenter_);
    };
    backend_->onFailed = [this, alive](const QString& url, const QString& error) {
        if (alive.expired())
            return;
        diag::event("web", QStringLiteral("failed ") + url + QStringLiteral(": ") + error);
        loadEnded();
        if (OnNavigateError)
            runReported(OnNavigateError, presenter_);
    };
    if (QWidget* view = backend_->widget()) {
        view->setGeometry(rect());
        view->show();
    }
}

QString TWebBrowser::checkRequest(const QUrl& url, WebRequestKind kind) {
    QString refusal = webAddressRefusal(url, kind, rule_, facts_);
    if (refusal.isEmpty())
        return refusal;
    const QString line =
        QStringLiteral("refused %1: %2").arg(url.toString(QUrl::RemoveUserInfo).left(300), refusal);
    if (kind == WebRequestKind::Document && refusalsNoted_ < refusalsWritten) {
        ++refusalsNoted_;
        diag::notice("web", line);
    } else {
        diag::event("web", line);
    }
    return refusal;
}

std::uint64_t TWebBrowser::scriptSent() {
    const std::uint64_t id = ++scriptSerial_;
    unanswered_.emplace(id, now_());
    return id;
}

void TWebBrowser::scriptAnswered(std::uint64_t id) {
    unanswered_.erase(id);
}

bool TWebBrowser::pageAnswers() const {
    const std::int64_t now = now_();
    if (loadDeadline_->isActive() && now - loadStarted_ >= answerWaitMs)
        return false;
    for (const auto& [id, sent] : unanswered_)
        if (now - sent >= answerWaitMs)
            return false;
    return true;
}

void TWebBrowser::replacePage() {
    // Answers still on their way belong to the old page; the weak reference they hold must not
    // reach the new one.
    alive_ = std::make_shared<int>(0);
    backend_.reset();
    loadsOnPage_ = 0;
    scrollsInFlight_ = 0;
    heldDx_ = heldDy_ = 0;
    unanswered_.clear();
    loadDeadline_->stop();
    ++pagesRenewed_;
}

void TWebBrowser::giveUpLoad() {
    if (!backend_)
        return;
    diag::notice("web", QStringLiteral("gave up %1: not loaded within %2 s; the page is replaced")
                            .arg(loading_.left(300))
                            .arg(loadSeconds_));
    replacePage();
    ++loadsEnded_;
    scrollFailureReported_ = false;
    if (OnNavigateError)
        runReported(OnNavigateError, presenter_);
}

void TWebBrowser::loadEnded() {
    loadDeadline_->stop();
    ++loadsEnded_;
    noteHeap(loadsEnded_);
    ++loadsOnPage_;
    scrollFailureReported_ = false;
    // Scripts sent to the page before are answered for a document that is gone, or never.
    scrollsInFlight_ = 0;
}

void TWebBrowser::Navigate(const QString& address) {
    const bool blank = address == QLatin1String("about:blank");
    if (backend_ && blank && loadsOnPage_ >= loadsPerPage_) {
        diag::event(
            "web",
            QStringLiteral("a fresh page replaces one that ended %1 loads").arg(loadsOnPage_));
        replacePage();
    } else if (backend_ && blank && !pageAnswers()) {
        diag::notice("web", QStringLiteral("a fresh page replaces one whose renderer does not "
                                           "answer"));
        replacePage();
    }
    if (!backend_)
        startEngine();
    diag::event("web", QStringLiteral("navigate ") + address);
    refusalsNoted_ = 0;
    const QString target = webEngineAddress(address);
    if (!target.isEmpty()) {
        const QString refusal = checkRequest(QUrl(target), WebRequestKind::Document);
        if (!refusal.isEmpty()) {
            // Reported as the engine reports a failed load: after the step that asked for it.
            std::weak_ptr<int> alive = alive_;
            QMetaObject::invokeMethod(
                this,
                [this, alive, address, refusal] {
                    if (!alive.expired() && backend_ && backend_->onFailed)
                        backend_->onFailed(address, QStringLiteral("refused: ") + refusal);
                },
                Qt::QueuedConnection);
            return;
        }
    }
    QString error;
    if (!backend_->navigate(address, error))
        throw EError(error);
    loading_ = address;
    loadStarted_ = now_();
    loadDeadline_->start();
}

void TWebBrowser::RunStatements(const QStringList& statements,
                                std::function<void(const QString&)> done) {
    if (!backend_)
        return;
    std::weak_ptr<int> alive = alive_;
    const std::uint64_t id = scriptSent();
    // Whichever comes first, the answer or the deadline, is handed on; the other is dropped.
    auto settled = std::make_shared<bool>(false);
    auto shared = std::make_shared<std::function<void(const QString&)>>(std::move(done));
    backend_->runScript(
        statementsScript(statements), [this, alive, id, settled, shared](const QVariant& result) {
            if (alive.expired())
                return;
            scriptAnswered(id);
            if (std::exchange(*settled, true) || result.typeId() != QMetaType::QString)
                return;
            const QString failure = result.toString();
            runReported([&] { (*shared)(failure); }, presenter_);
        });
    // A document replaced meanwhile (a load has ended since) is not waited for: its successor's
    // own notice follows.
    const quint64 page = loadsEnded_;
    QTimer::singleShot(
        std::chrono::seconds(loadSeconds_), this, [this, alive, settled, shared, page] {
            if (alive.expired() || *settled || page != loadsEnded_)
                return;
            *settled = true;
            const QString failure =
                QStringLiteral("the page did not answer within %1 s").arg(loadSeconds_);
            runReported([&] { (*shared)(failure); }, presenter_);
        });
}

void TWebBrowser::ScrollBy(int dx, int dy, std::function<void(const QString&)> onFailure) {
    if (!backend_)
        return;
    heldDx_ = addClamped(heldDx_, dx);
    heldDy_ = addClamped(heldDy_, dy);
    // Two steps on their way are enough to keep the page moving; one that was never answered
    // (the engine dropped it) must not stop the scrolling for good.
    if (scrollsInFlight_ >= 2 && lastScrollSent_.isValid() && lastScrollSent_.elapsed() < 1000)
        return;
    sendScroll(std::move(onFailure));
}

void TWebBrowser::sendScroll(std::function<void(const QString&)> onFailure) {
    const QString script = QStringLiteral("(function () {\n"
                                          "  try { window.scrollBy(%1, %2); return ''; }\n"
                                          "  catch (e) { return 'window.scrollBy(%1, %2): ' + "
                                          "((e && e.message) || String(e)); }\n"
                                          "})()")
                               .arg(heldDx_)
                               .arg(heldDy_);
    heldDx_ = 0;
    heldDy_ = 0;
    ++scrollsInFlight_;
    lastScrollSent_.start();
    const quint64 page = loadsEnded_;
    std::weak_ptr<int> alive = alive_;
    const std::uint64_t id = scriptSent();
    backend_->runScript(
        script, [this, alive, page, id, onFailure = std::move(onFailure)](const QVariant& result) {
            if (alive.expired())
                return;
            scriptAnswered(id);
            if (page == loadsEnded_ && scrollsInFlight_ > 0)
                --scrollsInFlight_;
            if (result.typeId() != QMetaType::QString)
                return;
            const QString failure = result.toString();
            if (failure.isEmpty())
                return;
            if (scrollFailureReported_ || page != loadsEnded_) {
                diag::event("web", QStringLiteral("scroll failed again: ") + failure);
                return;
            }
            scrollFailureReported_ = true;
            if (onFailure)
                runReported([&] { onFailure(failure); }, presenter_);
        });
}

void TWebBrowser::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (backend_ && backend_->widget())
        backend_->widget()->setGeometry(rect());
}
