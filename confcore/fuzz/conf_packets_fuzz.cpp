// Runs every conference reply and notification parser over arbitrary bytes
// and copies the records they announce, as the manager would.
#include "ConfPackets.h"

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Parsers see exactly the received bytes, in a buffer of their own size.
    std::vector<BYTE> pkt(data, data + size);
    const BYTE* p = pkt.data();
    int n = (int)pkt.size();

    ST_CONF_PACKET_HEAD head = {};
    ConfParseHead(p, n, &head);
    ConfMinPacketSize(head.wCmdID);

    ConfVersionReply ver;
    if (ConfParseVersionReply(p, n, &ver) == PKT_OK) {
        std::vector<ST_SERVER_ADDR> v(ver.bCount);
        ConfCopyRecords(p, n, 23, ver.nPresent, v.data());
    }
    ConfListBatch list;
    if (ConfParseConfListBatch(p, n, &list) == PKT_OK) {
        std::vector<ST_CONF_LIST_ITEM> v(list.wCount + 1);
        ConfCopyRecords(p, n, 15, list.wCount, v.data());
    }
    ConfUpdateServerReply upd;
    if (ConfParseUpdateServerReply(p, n, &upd) == PKT_OK) {
        std::vector<ST_UPDATE_SERVER> v(upd.bCount + 1);
        ConfCopyRecords(p, n, 11, upd.nPresent, v.data());
    }
    static CONFERENCE_INFO info;
    ConfParseConfInfo(p, n, &info);
    WORD w;
    ConfParseKickLeftTime(p, n, &w);
    ConfKickNotice kick;
    if (ConfParseKickUser(p, n, &kick) == PKT_OK && strlen(kick.szReason) > 64)
        __builtin_trap();
    ConfRecvVideoResult rv;
    ConfParseRecvVideo(p, n, &rv);
    ConfDataBlock blk;
    volatile BYTE sink = 0;
    if (ConfParseConfPrivateData(p, n, &blk) == PKT_OK && blk.wGetSize)
        sink = sink + blk.pData[blk.wGetSize - 1];
    if (ConfParseUserPrivateData(p, n, &blk) == PKT_OK && blk.wGetSize)
        sink = sink + blk.pData[blk.wGetSize - 1];
    if (ConfParseConfConfigInfo(p, n, &blk) == PKT_OK && blk.wGetSize)
        sink = sink + blk.pData[blk.wGetSize - 1];
    ConfUserBatch users;
    if (ConfParseNewUsers(p, n, &users) == PKT_OK) {
        std::vector<ST_USER_INFO> v(users.nPresent + 1);
        ConfCopyRecords(p, n, 13, users.nPresent, v.data());
    }
    ST_DEVICE_INFO dev;
    ConfParseUpdateDevice(p, n, &w, &dev);
    ConfMCUList mcu;
    if (ConfParseMCUList(p, n, &mcu) == PKT_OK) {
        std::vector<ST_MCU_INFO> v(mcu.wCount + 1);
        ConfCopyRecords(p, n, 12, mcu.wCount, v.data());
    }
    ST_NOTIFY_LEADING_STATUS lead;
    ConfParseLeadingStatus(p, n, &lead);
    ST_NOTIFY_USER_TYPE type;
    ConfParseUserType(p, n, &type);
    BYTE lock;
    ConfParseLockConf(p, n, &lock);
    ConfRelayedData relay;
    if (ConfParseTransmitData(p, n, &relay) == PKT_OK && relay.nAvail)
        sink = sink + relay.pData[relay.nAvail - 1];
    ST_NOTIFY_USER_LEAVE leave;
    ConfParseUserLeave(p, n, &leave);
    ST_NOTIFY_VIDEO_STATUS video;
    ConfParseVideoStatus(p, n, &video);
    ST_NOTIFY_SPEAK_STATUS speak;
    ConfParseSpeakStatus(p, n, &speak);
    ST_NOTIFY_CONF_MODE mode;
    ConfParseConfMode(p, n, &mode);
    (void)sink;
    return 0;
}
