#include "core/deadlineworker.h"
#include "schedule/cec/cecpower.h"
#include "schedule/cec/cecswitch.h"
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <gtest/gtest.h>
#include <linux/cec.h>
#include <mutex>
#include <sys/ioctl.h>

namespace {

using Bytes = std::vector<unsigned>;

// An adapter that answers as the kernel does and keeps every message handed to CEC_TRANSMIT, so
// that the bytes can be checked against HDMI-CEC's message formats (opcodes and operands).
struct FakeCec : CecDevice {
    int openError = 0;
    bool opened = false;
    int closes = 0;
    __u32 capabilities = CEC_CAP_TRANSMIT | CEC_CAP_LOG_ADDRS;
    __u16 physical = 0x1000; // 1.0.0.0: the TV's first HDMI input
    // Claimed logical addresses; empty: nobody configured the adapter.
    std::vector<__u8> logical{CEC_LOG_ADDR_PLAYBACK_1};
    std::optional<cec_log_addrs> claimed;
    // The TV's answer to Give Device Power Status; nothing: it does not answer.
    std::optional<__u8> tvStatus;
    __u8 txStatus = CEC_TX_STATUS_OK;
    std::vector<Bytes> sent;
    std::vector<__u8> replyAsked;

    int open() override {
        opened = openError == 0;
        return openError;
    }
    void close() override {
        if (opened)
            ++closes;
        opened = false;
    }
    int ioctl(unsigned long request, void* arg) override {
        if (!opened)
            return EBADF;
        switch (request) {
        case CEC_ADAP_G_CAPS:
            static_cast<cec_caps*>(arg)->capabilities = capabilities;
            return 0;
        case CEC_ADAP_G_PHYS_ADDR:
            *static_cast<__u16*>(arg) = physical;
            return 0;
        case CEC_ADAP_G_LOG_ADDRS: {
            auto* las = static_cast<cec_log_addrs*>(arg);
            *las = cec_log_addrs{};
            las->num_log_addrs = static_cast<__u8>(logical.size());
            for (size_t i = 0; i < logical.size(); ++i)
                las->log_addr[i] = logical[i];
            return 0;
        }
        case CEC_ADAP_S_LOG_ADDRS: {
            auto* las = static_cast<cec_log_addrs*>(arg);
            claimed = *las;
            logical = {CEC_LOG_ADDR_PLAYBACK_1};
            las->log_addr[0] = CEC_LOG_ADDR_PLAYBACK_1;
            return 0;
        }
        case CEC_TRANSMIT: {
            auto* msg = static_cast<cec_msg*>(arg);
            sent.emplace_back(msg->msg, msg->msg + msg->len);
            replyAsked.push_back(msg->reply);
            msg->tx_status = txStatus;
            if (msg->reply == CEC_MSG_REPORT_POWER_STATUS) {
                if (!tvStatus) {
                    msg->reply = 0;
                    return 0;
                }
                // The TV answers from address 0 to the asker.
                msg->msg[0] = static_cast<__u8>(msg->msg[0] << 4 | msg->msg[0] >> 4);
                msg->msg[1] = CEC_MSG_REPORT_POWER_STATUS;
                msg->msg[2] = *tvStatus;
                msg->len = 3;
            }
            return 0;
        }
        default:
            return ENOTTY;
        }
    }
};

const Bytes askPower{0x40, 0x8F};
const Bytes standby{0x40, 0x36};
const Bytes imageViewOn{0x40, 0x04};
const Bytes activeSource{0x4F, 0x82, 0x10, 0x00};

} // namespace

TEST(CecPower, TheTvIsAskedAndSwitchedOnlyWhenItsStateDiffers) {
    FakeCec tv;
    tv.tvStatus = CEC_OP_POWER_STATUS_ON;
    CecResult r = cecSwitchTv(tv, false, false);
    EXPECT_EQ(r.kind, CecResult::Kind::Done);
    EXPECT_EQ(r.tvWasOn, true);
    EXPECT_TRUE(r.sent);
    // Give Device Power Status from Playback 1 to the TV, waiting for Report Power Status; then
    // Standby to the TV.
    EXPECT_EQ(tv.sent, (std::vector<Bytes>{askPower, standby}));
    EXPECT_EQ(tv.replyAsked, (std::vector<__u8>{CEC_MSG_REPORT_POWER_STATUS, 0}));
    EXPECT_EQ(tv.closes, 1);

    tv.sent.clear();
    tv.replyAsked.clear();
    tv.tvStatus = CEC_OP_POWER_STATUS_STANDBY;
    r = cecSwitchTv(tv, true, false);
    EXPECT_TRUE(r.sent);
    // Image View On to the TV, then Active Source broadcast with the physical address 1.0.0.0.
    EXPECT_EQ(tv.sent, (std::vector<Bytes>{askPower, imageViewOn, activeSource}));

    // Already as wanted (or on its way there): only the question goes out.
    for (__u8 status : {__u8(CEC_OP_POWER_STATUS_STANDBY), __u8(CEC_OP_POWER_STATUS_TO_STANDBY)}) {
        tv.sent.clear();
        tv.tvStatus = status;
        r = cecSwitchTv(tv, false, true);
        EXPECT_FALSE(r.sent);
        EXPECT_EQ(r.tvWasOn, false);
        EXPECT_EQ(tv.sent, (std::vector<Bytes>{askPower}));
    }
    tv.sent.clear();
    tv.tvStatus = CEC_OP_POWER_STATUS_TO_ON;
    r = cecSwitchTv(tv, true, true);
    EXPECT_EQ(tv.sent, (std::vector<Bytes>{askPower}));
}

TEST(CecPower, ATvThatDoesNotTellIsSwitchedOnlyWhenTheWishChanged) {
    FakeCec tv;
    CecResult r = cecSwitchTv(tv, false, false);
    EXPECT_EQ(r.kind, CecResult::Kind::Done);
    EXPECT_FALSE(r.tvWasOn);
    EXPECT_EQ(tv.sent, (std::vector<Bytes>{askPower}));
    tv.sent.clear();
    r = cecSwitchTv(tv, false, true);
    EXPECT_TRUE(r.sent);
    EXPECT_EQ(tv.sent, (std::vector<Bytes>{askPower, standby}));
}

TEST(CecPower, AnUnconfiguredAdapterIsClaimedAsAPlaybackDevice) {
    FakeCec tv;
    tv.logical.clear();
    tv.tvStatus = CEC_OP_POWER_STATUS_ON;
    ASSERT_EQ(cecSwitchTv(tv, false, false).kind, CecResult::Kind::Done);
    ASSERT_TRUE(tv.claimed);
    EXPECT_EQ(tv.claimed->num_log_addrs, 1);
    EXPECT_EQ(tv.claimed->log_addr_type[0], CEC_LOG_ADDR_TYPE_PLAYBACK);
    EXPECT_EQ(tv.claimed->primary_device_type[0], CEC_OP_PRIM_DEVTYPE_PLAYBACK);
    EXPECT_STREQ(tv.claimed->osd_name, "Tavorel");
    EXPECT_EQ(tv.sent, (std::vector<Bytes>{askPower, standby}));

    // An adapter whose logical addresses only the kernel sets cannot be claimed.
    FakeCec fixed;
    fixed.logical.clear();
    fixed.capabilities = CEC_CAP_TRANSMIT;
    EXPECT_EQ(cecSwitchTv(fixed, false, true).kind, CecResult::Kind::Failed);
    EXPECT_TRUE(fixed.sent.empty());
}

TEST(CecPower, FailuresSayWhatWentWrong) {
    FakeCec locked;
    locked.openError = EACCES;
    CecResult r = cecSwitchTv(locked, false, true);
    EXPECT_EQ(r.kind, CecResult::Kind::Failed);
    EXPECT_TRUE(r.why.contains("video group")) << r.why.toStdString();

    FakeCec unplugged;
    unplugged.physical = CEC_PHYS_ADDR_INVALID;
    r = cecSwitchTv(unplugged, false, true);
    EXPECT_EQ(r.kind, CecResult::Kind::Failed);
    EXPECT_TRUE(unplugged.sent.empty());
    EXPECT_EQ(unplugged.closes, 1);

    FakeCec deaf;
    deaf.txStatus = CEC_TX_STATUS_NACK | CEC_TX_STATUS_MAX_RETRIES;
    r = cecSwitchTv(deaf, true, true);
    EXPECT_EQ(r.kind, CecResult::Kind::Failed);
    EXPECT_TRUE(r.why.startsWith("Image View On: ")) << r.why.toStdString();
    EXPECT_FALSE(r.sent);

    FakeCec receiveOnly;
    receiveOnly.capabilities = 0;
    EXPECT_EQ(cecSwitchTv(receiveOnly, false, true).kind, CecResult::Kind::Unavailable);
}

namespace {

// An adapter on the worker's thread that the test can hold in open and wait for: each exchange
// that ends counts, under a lock.
struct WatchedCec : FakeCec {
    std::mutex m;
    std::condition_variable cv;
    bool held = false;
    bool entered = false;
    int done = 0;
    int open() override {
        std::unique_lock lock(m);
        entered = true;
        cv.notify_all();
        cv.wait(lock, [&] { return !held; });
        return FakeCec::open();
    }
    void close() override {
        const bool was = opened;
        FakeCec::close();
        std::lock_guard lock(m);
        done += was ? 1 : 0;
        cv.notify_all();
    }
    template <class P> void waitUntil(P p) {
        std::unique_lock lock(m);
        cv.wait(lock, p);
    }
    void waitFor(int count) {
        waitUntil([&] { return done >= count; });
    }
    void hold(bool on) {
        std::lock_guard lock(m);
        held = on;
        cv.notify_all();
    }
};

} // namespace

TEST(CecSwitch, AnAdapterThatDoesNotAnswerNeverHoldsTheTick) {
    DeadlineWorker worker(1);
    auto device = std::make_shared<WatchedCec>();
    device->hold(true);
    auto way = makeCecSwitch(QStringLiteral("/dev/cec0"), device, worker);
    EXPECT_EQ(way->apply(false).kind, DisplayStep::Kind::Waiting);
    device->waitUntil([&] { return device->entered; });
    // The next tick finds the exchange still out: given up, and the adapter left alone.
    DisplayStep step = way->apply(false);
    EXPECT_EQ(step.kind, DisplayStep::Kind::Failed);
    EXPECT_TRUE(step.why.contains("does not answer")) << step.why.toStdString();
    EXPECT_EQ(way->apply(false).kind, DisplayStep::Kind::Failed);
    EXPECT_EQ(worker.threadCount(), 1);
    device->hold(false);
}

TEST(CecSwitch, ATvThatIgnoresStandbyIsToldAtTheNextExchange) {
    DeadlineWorker worker(1);
    auto tv = std::make_shared<WatchedCec>();
    tv->tvStatus = CEC_OP_POWER_STATUS_ON;
    auto way = makeCecSwitch(QStringLiteral("/dev/cec0"), tv, worker);
    EXPECT_EQ(way->apply(false).kind, DisplayStep::Kind::Waiting);
    tv->waitFor(1);
    // The first Standby went out: done, as far as anyone can tell yet.
    EXPECT_EQ(way->apply(false).kind, DisplayStep::Kind::Done);
    tv->waitFor(2);
    // The TV still says it is on after a second Standby.
    const DisplayStep step = way->apply(false);
    EXPECT_EQ(step.kind, DisplayStep::Kind::Failed);
    EXPECT_EQ(step.why, "the TV still reports on after Standby");
    tv->waitFor(3);
    // It obeys at last: done again, and the exchange only asks.
    tv->tvStatus = CEC_OP_POWER_STATUS_STANDBY;
    way->apply(false);
    tv->waitFor(4);
    EXPECT_EQ(way->apply(false).kind, DisplayStep::Kind::Done);
    tv->waitFor(5);
    EXPECT_EQ(tv->sent.back(), askPower);
}
