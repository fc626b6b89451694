/*
 * Drives one power exchange with the TV through a CecDevice. cecSwitchTv opens the device, checks
 * that it can transmit and that a sink gives it a physical address, obtains a logical address
 * (claiming one as a playback device when none is set), asks the TV for its power status, and only
 * then decides whether to send Standby or Image View On and Active Source. A Closer closes the
 * device on every return after a successful open. Errors become a Failed result carrying a reason;
 * only an adapter that cannot transmit gives Unavailable.
 */
#include "schedule/cec/cecpower.h"

#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <linux/cec.h>
#include <sys/ioctl.h>

namespace {

QString errnoText(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}

// The header byte carries the initiator in its high nibble and the destination in its low one:
// from address 4 to the TV (0) it is 0x40, to broadcast (15) 0x4f. Opcode and operands follow, and
// len counts the header too.
cec_msg message(__u8 initiator, __u8 destination, std::initializer_list<__u8> bytes) {
    cec_msg msg{};
    msg.msg[0] = static_cast<__u8>((initiator << 4) | destination);
    msg.len = 1;
    for (__u8 byte : bytes)
        msg.msg[msg.len++] = byte;
    return msg;
}

// Empty when the message went out and was acknowledged, else why not.
QString transmit(CecDevice& device, cec_msg& msg) {
    // An ioctl error comes first; otherwise the kernel's tx_status tells whether the message was
    // acknowledged.
    if (int err = device.ioctl(CEC_TRANSMIT, &msg))
        return errnoText(err);
    // An unknown status is shown as two hex digits, zero-padded, e.g. status 6 as 06.
    if (!(msg.tx_status & CEC_TX_STATUS_OK))
        return msg.tx_status & CEC_TX_STATUS_NACK
                   ? QStringLiteral("the TV did not acknowledge (is it connected?)")
                   : QStringLiteral("the message could not be sent (status 0x%1)")
                         .arg(msg.tx_status, 2, 16, QLatin1Char('0'));
    return {};
}

// Made right after a successful open, so every early return below still closes the device.
struct Closer {
    CecDevice& device;
    ~Closer() { device.close(); }
};

CecResult failed(const QString& why) {
    return {CecResult::Kind::Failed, why, std::nullopt, false};
}

// The adapter's logical address, claimed as a playback device when nobody has configured it.
std::optional<__u8> logicalAddress(CecDevice& device, const cec_caps& caps, QString& why) {
    cec_log_addrs las{};
    // Reads the addresses already set on the adapter; only when there are none is one claimed.
    if (int err = device.ioctl(CEC_ADAP_G_LOG_ADDRS, &las)) {
        why = QStringLiteral("reading the logical address: ") + errnoText(err);
        return std::nullopt;
    }
    if (las.num_log_addrs == 0) {
        if (!(caps.capabilities & CEC_CAP_LOG_ADDRS)) {
            why = QStringLiteral("the adapter has no logical address");
            return std::nullopt;
        }
        // Cleared before filling, so no field read from the adapter leaks into the claim.
        las = cec_log_addrs{};
        las.cec_version = CEC_OP_CEC_VERSION_1_4;
        las.num_log_addrs = 1;
        las.vendor_id = CEC_VENDOR_ID_NONE;
        std::strncpy(las.osd_name, "Tavorel", sizeof(las.osd_name) - 1);
        las.primary_device_type[0] = CEC_OP_PRIM_DEVTYPE_PLAYBACK;
        las.log_addr_type[0] = CEC_LOG_ADDR_TYPE_PLAYBACK;
        las.all_device_types[0] = CEC_OP_ALL_DEVTYPE_PLAYBACK;
        // With this flag the kernel may fall back to the unregistered address when no playback
        // address is free, instead of failing the claim.
        las.flags = CEC_LOG_ADDRS_FL_ALLOW_UNREG_FALLBACK;
        if (int err = device.ioctl(CEC_ADAP_S_LOG_ADDRS, &las)) {
            why = QStringLiteral("claiming a logical address: ") + errnoText(err);
            return std::nullopt;
        }
    }
    // Checked for both paths, since a claim can still end without a usable address.
    if (las.num_log_addrs == 0 || las.log_addr[0] == CEC_LOG_ADDR_INVALID) {
        why = QStringLiteral("the adapter got no logical address");
        return std::nullopt;
    }
    return las.log_addr[0];
}

} // namespace

CecResult cecSwitchTv(CecDevice& device, bool on, bool sendBlind) {
    if (int err = device.open()) {
        // Permission errors get a hint about the group the device needs.
        if (err == EACCES || err == EPERM)
            return failed(errnoText(err) +
                          QStringLiteral(" (the board's user needs to be in the video group)"));
        return failed(QStringLiteral("opening: ") + errnoText(err));
    }
    Closer closer{device};

    cec_caps caps{};
    if (int err = device.ioctl(CEC_ADAP_G_CAPS, &caps))
        return failed(QStringLiteral("reading the capabilities: ") + errnoText(err));
    if (!(caps.capabilities & CEC_CAP_TRANSMIT))
        return {CecResult::Kind::Unavailable,
                QStringLiteral("the adapter sends no messages for programs"), std::nullopt, false};

    __u16 physical = CEC_PHYS_ADDR_INVALID;
    if (int err = device.ioctl(CEC_ADAP_G_PHYS_ADDR, &physical))
        return failed(QStringLiteral("reading the physical address: ") + errnoText(err));
    // With no physical address nothing is on the HDMI port, so no logical address is claimed
    // either.
    if (physical == CEC_PHYS_ADDR_INVALID)
        return failed(QStringLiteral("no physical address: nothing is connected to the HDMI port"));

    QString why;
    const std::optional<__u8> self = logicalAddress(device, caps, why);
    if (!self)
        return failed(why);

    CecResult result;
    cec_msg ask = message(*self, CEC_LOG_ADDR_TV, {CEC_MSG_GIVE_DEVICE_POWER_STATUS});
    ask.reply = CEC_MSG_REPORT_POWER_STATUS;
    ask.timeout = 1000;
    // The kernel waits up to 1000 ms for Report Power Status; any failure or other reply is
    // ignored and leaves tvWasOn empty, so the decision falls back to sendBlind.
    if (device.ioctl(CEC_TRANSMIT, &ask) == 0 && ask.reply == CEC_MSG_REPORT_POWER_STATUS &&
        ask.len >= 3 && ask.msg[1] == CEC_MSG_REPORT_POWER_STATUS) {
        const __u8 status = ask.msg[2];
        // A TV on or turning on counts as on; standby or turning to standby counts as off.
        result.tvWasOn = status == CEC_OP_POWER_STATUS_ON || status == CEC_OP_POWER_STATUS_TO_ON;
    }
    // A known state is only changed when it differs: a TV reporting standby with on set sends, one
    // reporting on does not. An unknown state sends only when sendBlind is set.
    const bool send = result.tvWasOn ? *result.tvWasOn != on : sendBlind;
    if (!send)
        return result;

    if (!on) {
        cec_msg standby = message(*self, CEC_LOG_ADDR_TV, {CEC_MSG_STANDBY});
        if (QString err = transmit(device, standby); !err.isEmpty())
            return failed(QStringLiteral("Standby: ") + err);
    } else {
        cec_msg view = message(*self, CEC_LOG_ADDR_TV, {CEC_MSG_IMAGE_VIEW_ON});
        if (QString err = transmit(device, view); !err.isEmpty())
            return failed(QStringLiteral("Image View On: ") + err);
        // Active Source is broadcast with the physical address split into its high and low byte,
        // e.g. 0x1000 as 0x10 and 0x00.
        cec_msg active = message(*self, CEC_LOG_ADDR_BROADCAST,
                                 {CEC_MSG_ACTIVE_SOURCE, static_cast<__u8>(physical >> 8),
                                  static_cast<__u8>(physical & 0xff)});
        if (QString err = transmit(device, active); !err.isEmpty())
            return failed(QStringLiteral("Active Source: ") + err);
    }
    // Set only when every message of the chosen command was acknowledged.
    result.sent = true;
    return result;
}
