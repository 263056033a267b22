// Writes the seed corpus of confmgr_fuzz: packets made by the conference
// packet builders, with their command ids set to the replies and
// notifications that share their layout, plus one header per handled id.
//   confmgr_fuzz_seeds <folder>
#include "ConfPackets.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string g_dir;
int g_count = 0;

void Save(const BYTE* p, int n)
{
    if (n <= 0)
        return;
    std::string path = g_dir + "/seed" + std::to_string(g_count++);
    if (FILE* f = fopen(path.c_str(), "wb")) {
        fwrite(p, 1, size_t(n), f);
        fclose(f);
    }
}

void SaveAs(BYTE* p, int n, WORD cmd)
{
    if (n < CONF_PACKET_HEAD_SIZE)
        return;
    memcpy(p + 4, &cmd, 2);
    Save(p, n);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 1;
    g_dir = argv[1];
    std::vector<BYTE> buf(CONF_MAX_PACKET_SIZE);
    BYTE* b = buf.data();
    const size_t cap = buf.size();

    const WORD handled[] = {779,  784,  790,  849,  869,  871,  1283, 1284, 1285, 1289,
                            1291, 1292, 1299, 1301, 1363, 1365, 1367, 1397, 9999};
    for (WORD id : handled)
        SaveAs(b, ConfBuildEmpty(b, cap, CMD_REQ_HEARTBEAT), id);

    ST_DEVICE_INFO dev = {1, 1, 2, 0, 1, 0};
    SaveAs(b, ConfBuildUpdateDevice(b, cap, 7, dev), CMD_NTF_UPDATE_DEVICE);
    SaveAs(b, ConfBuildKickUser(b, cap, 0, 30, "reason"), CMD_NTF_KICK_USER);
    SaveAs(b, ConfBuildKickUser(b, cap, 7, 30, "reason"), CMD_NTF_KICK_USER);
    for (WORD id : {WORD(1291), WORD(1301), WORD(1289), WORD(1363)})
        SaveAs(b, ConfBuildUserStatus(b, cap, CMD_REQ_AWARD_LEADING, 7, 2), id);
    const BYTE data[60] = {1, 2, 3};
    SaveAs(b, ConfBuildTransmitData(b, cap, 7, 0, CONF_DATA_TYPE_LAYOUT, data, sizeof(data)), CMD_NTF_TRANSMIT_DATA);
    SaveAs(b, ConfBuildTransmitData(b, cap, 7, 7, 3, data, 5), CMD_NTF_TRANSMIT_DATA);
    SaveAs(b, ConfBuildSetConfPrivateData(b, cap, 0, 16, data, 8), CMD_RSP_GET_CONF_PRIVATEDATA);
    SaveAs(b, ConfBuildSetUserPrivateData(b, cap, 7, 0, 4, data, 8), CMD_RSP_GET_USER_PRIVATEDATA);
    SaveAs(b, ConfBuildSetConfConfigInfo(b, cap, 0, 0, 4, data, 8), CMD_NTF_CONF_CONFIGINFO);
    SaveAs(b, ConfBuildRecvVideo(b, cap, 7), CMD_RSP_RECV_VIDEO);
    SaveAs(b, ConfBuildConfMode(b, cap, 1), CMD_NTF_CONF_MODE);
    SaveAs(b, ConfBuildConfMode(b, cap, 1), CMD_NTF_LOCK_CONF);

    // Participant and MCU batches: the login request's bytes as records.
    int n = ConfBuildLogin(b + 3, cap - 3, 0, 1, "user", "0123456789abcdef0123456789abcdef");
    ST_NOTIFY_NEW_USER* nu = reinterpret_cast<ST_NOTIFY_NEW_USER*>(b);
    ConfBuildEmpty(b, cap, CMD_NTF_NEW_USER);
    nu->wCount = 1;
    nu->bLast = 1;
    Save(b, 13 + 117 > n + 3 ? 13 + 117 : n + 3);
    ST_NOTIFY_MCU_LIST* mcu = reinterpret_cast<ST_NOTIFY_MCU_LIST*>(b);
    ConfBuildEmpty(b, cap, CMD_NTF_MCU_LIST);
    mcu->wCount = 2;
    Save(b, 12 + 2 * 38);
    printf("%d seeds in %s\n", g_count, g_dir.c_str());
    return 0;
}
