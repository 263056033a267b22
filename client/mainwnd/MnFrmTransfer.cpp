// The conference transfer record's receiver: the room-switch program
// started with this process's id and the new room, then the conference
// released and the frame closed.
#include "DebugLog.h"
#include "MainFrame.h"
#include "MnFrm.h"
#include "RelayRecords.h"
#include "platform_internal.h"
#include "velprocess.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

bool StartRoomHop(const std::vector<std::string>& argv, const std::string* input)
{
    velproc::Process p;
    return p.Start(argv, input);
}
RoomHopLauncher s_launcher = StartRoomHop;

// A field's text: up to its first zero, which must lie within the field.
bool FieldText(const char* field, size_t width, std::string& out)
{
    const void* end = memchr(field, 0, width);
    if (!end)
        return false;
    out.assign(field, static_cast<const char*>(end));
    return true;
}

// The program folder of a Windows-style path, as a path of this system.
std::string ProgramFolder(const CString& winDir)
{
    std::string dir = (const char*)winDir;
    for (char& c : dir)
        if (c == '\\')
            c = '/';
    if (dir.size() >= 2 && dir[1] == ':')
        dir.erase(0, 2);
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    return dir;
}

}  // namespace

void SetRoomHopLauncher(RoomHopLauncher launcher)
{
    s_launcher = launcher ? std::move(launcher) : RoomHopLauncher(StartRoomHop);
}

BOOL BuildRoomHopArguments(const BYTE* pData, WORD wLength, DWORD dwPid, const CString& strAppDir,
                           std::vector<std::string>& argv, std::string& password, const char** why)
{
    const char* dummy = nullptr;
    const char*& reason = why ? *why : dummy;
    argv.clear();
    password.clear();
    if (!pData || wLength != sizeof(ST_TRANSFER_CONF)) {
        reason = "not 768 bytes";
        return FALSE;
    }
    ST_TRANSFER_CONF rec;
    memcpy(&rec, pData, sizeof rec);
    std::string server, room, prompt, user, pass;
    if (!FieldText(rec.RoomIP, sizeof rec.RoomIP, server) || !FieldText(rec.RoomID, sizeof rec.RoomID, room) ||
        !FieldText(rec.PromptMsg, sizeof rec.PromptMsg, prompt) ||
        !FieldText(rec.UserName, sizeof rec.UserName, user) ||
        !FieldText(rec.UserPassw, sizeof rec.UserPassw, pass)) {
        reason = "a field without its terminating zero";
        return FALSE;
    }
    // The server goes on to the main program's command line: printable,
    // without blanks or quotes.
    if (server.empty()) {
        reason = "no server";
        return FALSE;
    }
    for (unsigned char c : server)
        if (c <= 0x20 || c == 0x7F || c == '"' || c == '\'') {
            reason = "a server with blanks, quotes or control characters";
            return FALSE;
        }
    // The room id fits the switch program's nine-character slot.
    if (room.empty() || room.size() > 9 || !std::all_of(room.begin(), room.end(), ::isdigit)) {
        reason = "a room id that is not 1 to 9 digits";
        return FALSE;
    }
    for (const std::string* text : {&prompt, &user})
        for (unsigned char c : *text)
            if (c < 0x20 || c == 0x7F) {
                reason = "control characters in the prompt or the user name";
                return FALSE;
            }
    // The password never travels in an argument vector: "-" and a line on
    // the program's standard input.
    const bool hasPassword = !pass.empty();
    argv = {ProgramFolder(strAppDir) + "roomhop", std::to_string(dwPid), server, room, prompt, user,
            hasPassword ? "-" : ""};
    if (hasPassword)
        password = pass + "\n";
    std::fill(pass.begin(), pass.end(), '\0');
    memset(&rec, 0, sizeof rec);
    return TRUE;
}

void GMnFrm::LaunchRoomTransfer(WORD wSrcUserID, const BYTE* pData, WORD wLength)
{
    (void)wSrcUserID;
    if (wLength != sizeof(ST_TRANSFER_CONF) || m_hasRelease || m_bTransferPending)
        return;
    std::vector<std::string> argv;
    std::string password;
    const char* why = nullptr;
    BOOL ok = BuildRoomHopArguments(pData, wLength, DWORD(getpid()), g_strAppDir, argv, password, &why);
    if (ok) {
        // The command line as it is started, the password masked.
        std::string line;
        for (size_t i = 0; i < argv.size(); i++)
            line += "\"" + (i == 6 && !password.empty() ? std::string("***") : argv[i]) + "\" ";
        WriteLog("%s\n", line.c_str());
        ok = s_launcher(argv, password.empty() ? nullptr : &password) ? TRUE : FALSE;
        std::fill(password.begin(), password.end(), '\0');
    } else {
        WriteLog("GMnFrm::LaunchRoomTransfer refused: %s\n", why ? why : "");
    }
    if (ok) {
        // The record comes inside the conference client's Poll: releasing
        // here would destroy the client under its own feet. The tick does
        // it after Poll returns, as for the own removal.
        if (m_bInPoll)
            m_bTransferPending = TRUE;
        else
            FinishTransfer();
        return;
    }
    m_strMessage = velmora::AcpLiteral("调用切换会议程序失败");
    ShowSysMessage(m_strMessage, 1);
    m_noticePopup.ShowNotice(m_strMessage);
}

void GMnFrm::FinishTransfer()
{
    m_bTransferPending = FALSE;
    Release();
    m_bClosing = 1;
    if (CWnd* frame = GetParent())
        frame->PostMessage(WM_CLOSE);
}
