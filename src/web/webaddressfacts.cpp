#include "web/webaddressfacts.h"

#include "brevutil/monotonicclock.h"
#include "core/deadlineworker.h"
#include "core/shareaccess.h"
#include <QFileInfo>
#include <QHash>
#include <QHostInfo>
#include <QNetworkInterface>
#include <chrono>
#include <mutex>

namespace {

using namespace std::chrono_literals;

// A lookup that a resolver has not answered by then is not going to be answered soon.
constexpr auto lookupDeadline = 2s;
constexpr std::int64_t keptMs = 60 * 1000;
// Names kept at most; a page naming ever new hosts empties the store rather than growing it.
constexpr int namesKept = 512;

class THostAddressBook {
  public:
    std::optional<QList<QHostAddress>> addressesOf(const QString& host) {
        const std::int64_t now = monotonicMs();
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            const auto found = known_.constFind(host);
            if (found != known_.constEnd() && now - found->learnt < keptMs)
                return found->addresses;
        }
        // Answered late, the lookup is still kept for the next request of the same name.
        std::optional<QList<QHostAddress>> answer = worker_.run<QList<QHostAddress>>(
            QStringLiteral("host:") + host,
            [this, host] {
                QList<QHostAddress> addresses = QHostInfo::fromName(host).addresses();
                keep(host, addresses);
                return addresses;
            },
            lookupDeadline);
        return answer;
    }

  private:
    struct Entry {
        QList<QHostAddress> addresses;
        std::int64_t learnt = 0;
    };

    void keep(const QString& host, const QList<QHostAddress>& addresses) {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (known_.size() >= namesKept)
            known_.clear();
        known_.insert(host, Entry{addresses, monotonicMs()});
    }

    DeadlineWorker worker_{2};
    std::mutex mutex_;
    QHash<QString, Entry> known_;
};

} // namespace

TWebAddressFacts systemWebAddressFacts() {
    static THostAddressBook* book = new THostAddressBook; // lives as long as its threads may
    TWebAddressFacts facts;
    facts.realPath = [](const QString& path) {
        return share::call<QString>(QStringLiteral("realpath:") + path,
                                    [path] { return QFileInfo(path).canonicalFilePath(); })
            .value_or(QString());
    };
    facts.addressesOf = [](const QString& host) { return book->addressesOf(host); };
    // Read from the kernel at once (no lookup), so asked afresh each time: an address the
    // machine gets later counts from then on.
    facts.ownAddresses = [] { return QNetworkInterface::allAddresses(); };
    return facts;
}
