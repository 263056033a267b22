#include "FileTransRecordFuzz.h"

#include <cstring>
#include <memory>
#include <string>

#include "AppGlobals.h"
#include "DlgFileTransfer.h"
#include "FileTransNames.h"
#include "SharingHost.h"
#include "platform_test.h"

namespace {

class Users : public IConfUserList {
public:
    void SetObserver(IConfUserListSink*) override {}
    void Lock() override {}
    void Unlock() override {}
    ST_USER_INFO* FindUser(WORD) override { return nullptr; }
    int GetUserCount() override { return 0; }
    int GetUsers(ST_USER_INFO*, int) override { return 0; }
    int GetUserName(WORD id, char* buf, int n) override
    {
        if (id == 0 || id > 24 || n < 8)
            return 0;
        snprintf(buf, size_t(n), "user%u", id);
        return int(strlen(buf));
    }
    BYTE GetVideoStatus(WORD) override { return 0; }
};

// Records go nowhere; no file server is named, so no task connects anywhere.
class Host : public ISharingHost {
public:
    IConfUserList* GetUserList() override { return &users; }
    CONFERENCE_INFO* GetConfInfo() override { return nullptr; }
    WORD GetMyUserID() override { return 4; }
    BOOL CheckRight(ConfRight) override { return TRUE; }
    void SendFileOffer(WORD, const char*, const char*, DWORD, BYTE) override {}
    void SendFileReply(WORD, const char*, BYTE) override {}
    Users users;
};

CDlgFileTransfer& Window()
{
    static Host host;
    static std::unique_ptr<CDlgFileTransfer> dlg = [] {
        PlatformTest_UseHeadlessDisplay();
        auto d = std::make_unique<CDlgFileTransfer>(&host);
        d->CreatePanel(nullptr);
        return d;
    }();
    return *dlg;
}

}  // namespace

void FileTransRecordFuzz(const uint8_t* data, size_t size)
{
    if (size < 1)
        return;
    CDlgFileTransfer& d = Window();
    const WORD type = (data[0] & 1) ? 271 : 270;
    const WORD src = WORD(4 * ((data[0] >> 1) & 7) + ((data[0] >> 4) & 3));
    const BYTE* p = data + 1;
    const size_t n = std::min<size_t>(size - 1, 0xFFFF);
    // The names alone.
    SafeOfferName((const char*)p, n);
    ShortenName(std::string((const char*)p, n), FILE_OFFER_NAME_MAX);
    // As the dispatcher: at least 38 bytes; a kind-0 offer as long as its name says.
    if (n < 38)
        return;
    char id[37] = {};
    memcpy(id, p + 1, 36);
    if (type == 270) {
        if (p[0] == 0 && n >= 43 && size_t(43) + p[42] <= n)
            d.OnFileOffer(p, WORD(n), src);
        else if (p[0] == 1)
            d.OnOfferCancelled(id, src);
        else if (p[0] == 2)
            d.OnUploadStarted(id, src);
    } else if (p[0] == 0) {
        d.OnOfferRefused(id, src);
    } else if (p[0] == 1) {
        d.OnOfferAccepted(id, src);
    } else if (p[0] == 2) {
        d.OnRecvStopped(id, src);
    }
}
