// The frame's document jobs: a presentation converted into page pictures,
// any document converted into web pages for the document store, and other
// documents printed through the virtual printer. The converter and the
// printer side are programs of their own; the job thread starts the
// converter and waits for it, everything else runs on the user-interface
// thread, which the job thread reaches only through posted requests.
#include "WBFrame.h"

#include "DlgConvert.h"
#include "PageStore.h"
#include "PromptDlg.h"
#include "SlateModule.h"
#include "VPrinterClient.h"

#include <algorithm>
#include <cstring>

namespace {

enum { JOBREQ_TIMER = 1, JOBREQ_HIDEBOX = 2, JOBREQ_PROMPT = 3 };

// The job thread's prompts, by index.
const char* const kJobPrompts[] = {"CTRLS_MES51", "CTRLS_MES52", "CTRLS_MES53", "CTRLS_MES54"};
enum { PROMPT_MES51, PROMPT_MES52, PROMPT_MES53, PROMPT_MES54 };

// One argument of a Windows command line: quoted, with backslashes before a
// quote doubled, so that the line splits back into exactly this argument.
std::string QuoteArg(const std::string& a)
{
    std::string out = "\"";
    size_t slashes = 0;
    for (char c : a) {
        if (c == '\\') {
            slashes++;
            continue;
        }
        if (c == '"') {
            out.append(slashes * 2 + 1, '\\');
        } else {
            out.append(slashes, '\\');
        }
        slashes = 0;
        out += c;
    }
    out.append(slashes * 2, '\\');
    return out + "\"";
}

// Plain files directly in the folder (no links, no sub-folders), in the
// order found.
std::vector<std::string> PlainFiles(const std::string& dir)
{
    std::vector<std::string> out;
    WIN32_FIND_DATA fd;
    HANDLE h = FindFirstFile((dir + "\\*.*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return out;
    do {
        if (fd.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
            continue;
        out.push_back(fd.cFileName);
    } while (FindNextFile(h, &fd));
    FindClose(h);
    return out;
}

std::string TitleOf(const std::string& name)
{
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

}  // namespace

std::string CWBFrame::JobFolder()
{
    std::string t = WBTempFolder();
    if (!t.empty())
        t.pop_back();
    return t;
}

int CWBFrame::PageNumberFromName(const char* fileTitle)
{
    if (!fileTitle || strlen(fileTitle) <= 6)
        return -1;
    const char* p = fileTitle + 6;
    if (*p < '0' || *p > '9')
        return -1;
    long n = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        if ((n = n * 10 + (*p - '0')) > 1000000)
            return -1;
    return int(n);
}

// ---- starting jobs -----------------------------------------------------------

void CWBFrame::StartConvert()
{
    m_bHtmlJob = FALSE;
    if (m_bJobRunning) {
        ShowJobPrompt("CTRLS_PRINT");
        return;
    }
    const std::string ext = GetFileExt(m_strDocPath.c_str());
    m_strJobPath = m_strDocPath;
    m_strJobName = m_strDocName;
    if (ext == "ppt") {
        m_bJobRunning = TRUE;
        StartJobThread(WB_JOB_PAGES);
        return;
    }
    // A text file is printed from a private copy under the ".rtf" name; the
    // user's own file is never renamed.
    std::string printPath = m_strDocPath;
    if (ext == "txt") {
        EnsureWBTempFolder();
        m_strTxtCopy = JobFolder() + "\\" + m_strDocName + ".rtf";
        if (!CopyFile(m_strDocPath.c_str(), m_strTxtCopy.c_str(), FALSE)) {
            m_strTxtCopy.clear();
            ShowJobPrompt("CTRLS_MES50");
            return;
        }
        printPath = m_strTxtCopy;
    }
    if (!VPrinterPrintFile(m_hWnd, printPath.c_str())) {
        RestoreTxtFile();
        ShowJobPrompt("CTRLS_MES50");
        return;
    }
    m_bJobRunning = TRUE;
    if (ext == "htm")
        StartJobThread(WB_JOB_PRESSPRINT);
    SetTimer(WB_TIMER_PRINTED, 500, nullptr);
}

void CWBFrame::StartConvertJob()
{
    m_bHtmlJob = TRUE;
    if (m_bJobRunning) {
        ShowJobPrompt("CTRLS_PRINT");
        return;
    }
    m_strJobPath = m_strDocPath;
    m_strJobName = m_strDocName;
    m_bJobRunning = TRUE;
    StartJobThread(WB_JOB_HTML);
}

void CWBFrame::RestoreTxtFile()
{
    if (!m_strTxtCopy.empty())
        DeleteFile(m_strTxtCopy.c_str());
    m_strTxtCopy.clear();
    m_strDocPath.clear();
}

void CWBFrame::ShowJobPrompt(const char* key)
{
    CPromptDlg dlg(LoadLangText(key).c_str(), LoadLangText("CTRLS_Zel").c_str(), 0, 0);
    dlg.DoModal();
}

void CWBFrame::StartJobThread(int code)
{
    // The thread of a job that just ended clears the code on its way out:
    // it has ended before the new code is set.
    StopJobThread();
    m_nJobCode = code;
    if (!m_hStopEvent)
        m_hStopEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    ResetEvent(m_hStopEvent);
    m_job.frame = this;
    m_job.StartThread();
}

void CWBFrame::StopJobThread()
{
    if (m_hStopEvent)
        SetEvent(m_hStopEvent);
    m_job.WaitThread();
}

void CWBFrame::EndJobs()
{
    if (m_hWnd) {
        KillTimer(WB_TIMER_PRINTED);
        KillTimer(WB_TIMER_PRINTWAIT);
    }
    RestoreTxtFile();
    StopJobThread();
    if (CDlgConvert* box = m_pDlgConvert.exchange(nullptr)) {
        if (box->m_hWnd)
            box->DestroyWindow();
        delete box;
    }
    if (m_hStopEvent) {
        CloseHandle(m_hStopEvent);
        m_hStopEvent = nullptr;
    }
    m_bJobRunning = FALSE;
    VPrinterRestore();
}

void CWBFrame::ReloadConvertDlgTexts()
{
    if (CDlgConvert* box = m_pDlgConvert)
        box->LoadTexts();
}

// ---- the job thread ----------------------------------------------------------

void CWBFrame::PostJobRequest(int what, LPARAM value)
{
    if (m_hWnd)
        ::PostMessage(m_hWnd, WM_WB_JOBREQUEST, WPARAM(what), value);
}

DWORD CWBFrame::JobThreadProc()
{
    DataLog("Start CWBFrame::ThreadProc() \n");
    while (WaitForSingleObject(m_hStopEvent, 0) != WAIT_OBJECT_0) {
        const int code = m_nJobCode;
        if (code == WB_JOB_PAGES || code == WB_JOB_HTML) {
            if (code == WB_JOB_PAGES)
                PostJobRequest(JOBREQ_TIMER, WB_TIMER_SHOWCONVERT);
            const std::string t = JobFolder();
            DeleteDirectory((t + "\\temp_ppt.files").c_str(), TRUE);
            DeleteFile((t + "\\temp_ppt.htm").c_str());
            // Pages left by an earlier, failed conversion are not this one's.
            CreateDirectory((t + "\\temp_ppt").c_str(), nullptr);
            CDlgConvert::DeleteAllFile((t + "\\temp_ppt").c_str());
            if (RunConverter())
                PostJobRequest(JOBREQ_TIMER, WB_TIMER_CONVERTED);
            else
                DataLog("Convert ppt is faild name=%s \n", m_strJobName.c_str());
            PostJobRequest(JOBREQ_HIDEBOX, 0);
            m_nJobCode = WB_JOB_NONE;
            m_bJobRunning = FALSE;
            break;
        }
        if (code == WB_JOB_PRESSPRINT && PressPrintButton()) {
            m_nJobCode = WB_JOB_NONE;
            continue;
        }
        WaitForSingleObject(m_hStopEvent, 300);
    }
    m_nJobCode = WB_JOB_NONE;
    DataLog("CWBFrame::ThreadProc() Exit \n");
    return 0;
}

// Presses OK in a print window. The window walk sees this process's windows
// only, and the printer side shows no dialog, so on this system it finds
// nothing and the job idles until the print ends.
BOOL CWBFrame::PressPrintButton()
{
    for (HWND w = ::GetWindow(::GetDesktopWindow(), GW_CHILD); w; w = ::GetWindow(w, GW_HWNDNEXT)) {
        if (WaitForSingleObject(m_hStopEvent, 0) == WAIT_OBJECT_0)
            return FALSE;
        char title[256] = {};
        ::GetWindowText(w, title, sizeof title);
        if (strstr(title, "Print") || strstr(title, "打印")) {
            ::PostMessage(w, WM_COMMAND, IDOK, 0);
            return TRUE;
        }
    }
    return FALSE;
}

BOOL CWBFrame::RunConverter()
{
    char name[64];
    snprintf(name, sizeof name, "DEvidevOfficeShareMem%u_%u", unsigned(GetCurrentProcessId()),
             unsigned(GetTickCount()));
    HANDLE map = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4, name);
    if (!map) {
        PostJobRequest(JOBREQ_PROMPT, PROMPT_MES51);
        return FALSE;
    }
    auto* result = static_cast<volatile DWORD*>(MapViewOfFile(map, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    if (!result) {
        CloseHandle(map);
        PostJobRequest(JOBREQ_PROMPT, PROMPT_MES52);
        return FALSE;
    }
    const std::string ext = GetFileExt(m_strJobPath.c_str());
    std::string cmd = QuoteArg(WBProgramFolder() + "VelmoraConvert.exe") + " " + QuoteArg("." + ext) + " " +
                      QuoteArg(m_strJobPath) + " " + QuoteArg(JobFolder() + "\\temp_ppt.htm") + " " + name + " " +
                      (m_bHtmlJob ? "1" : "0");
    STARTUPINFO si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcess(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        UnmapViewOfFile(const_cast<DWORD*>(result));
        CloseHandle(map);
        PostJobRequest(JOBREQ_PROMPT, PROMPT_MES53);
        return FALSE;
    }
    m_hConvertProcess = pi.hProcess;
    HANDLE both[2] = {m_hStopEvent, pi.hProcess};
    const DWORD r = WaitForMultipleObjects(2, both, FALSE, INFINITE);
    CDlgConvert* const box = m_pDlgConvert;
    BOOL ok = FALSE;
    if (r == WAIT_OBJECT_0) {
        // Nothing is left converting into a folder about to be emptied.
        TerminateProcess(pi.hProcess, 1);
        DataLog("stop event cancel convert files=%s\n", m_strJobPath.c_str());
    } else if (box && box->IsCancelled()) {
        DataLog("Is Manual cancel convert files=%s\n", m_strJobPath.c_str());
    } else if (*result == 1) {
        ok = TRUE;
    } else {
        PostJobRequest(JOBREQ_PROMPT, PROMPT_MES54);
    }
    m_hConvertProcess = nullptr;
    CloseHandle(pi.hProcess);
    UnmapViewOfFile(const_cast<DWORD*>(result));
    CloseHandle(map);
    return ok;
}

// ---- the user-interface side -------------------------------------------------

void CWBFrame::OnJobRequest(WPARAM what, LPARAM value)
{
    switch (what) {
    case JOBREQ_TIMER:
        SetTimer(UINT_PTR(value), value == WB_TIMER_SHOWCONVERT ? 100 : 20, nullptr);
        break;
    case JOBREQ_HIDEBOX:
        if (CDlgConvert* box = m_pDlgConvert)
            box->ShowProgress(nullptr, FALSE, nullptr, nullptr);
        break;
    case JOBREQ_PROMPT:
        if (value >= 0 && value < LPARAM(sizeof kJobPrompts / sizeof kJobPrompts[0]))
            ShowJobPrompt(kJobPrompts[value]);
        break;
    }
}

void CWBFrame::OnJobTimer(UINT_PTR id)
{
    if (id == WB_TIMER_SHOWCONVERT) {
        KillTimer(id);
        // A converter that already ended needs no box.
        if (!m_bJobRunning || m_nJobCode != WB_JOB_PAGES)
            return;
        // The box's cancel must reach the converter: wait until it runs.
        if (!m_hConvertProcess.load()) {
            SetTimer(WB_TIMER_SHOWCONVERT, 100, nullptr);
            return;
        }
        CDlgConvert* box = m_pDlgConvert;
        if (!box) {
            box = new CDlgConvert;
            if (!box->CreateBox(this)) {
                delete box;
                return;
            }
            // Published once made: the job thread asks it whether the user cancelled.
            m_pDlgConvert = box;
        }
        if (!box->IsWindowVisible())
            box->ShowProgress((JobFolder() + "\\temp_ppt").c_str(), TRUE, m_strJobName.c_str(),
                              m_hConvertProcess.load());
        return;
    }
    if (id == WB_TIMER_CONVERTED) {
        KillTimer(id);
        if (m_bHtmlJob)
            StartSendPPtHtml();
        else
            StartSendPPtFile();
        return;
    }
    // WB_TIMER_PRINTED and WB_TIMER_PRINTWAIT: the printer side's state.
    const DWORD state = VPrinterIsPrinting();
    if (state == VPRINTER_STATE_DONE) {
        KillTimer(id);
        StopJobThread();
        // Taken: the block is free for the next print.
        std::vector<std::string> pages;
        VPrinterTakeDonePages(&pages, nullptr, WB_MAX_CONVERTED_PAGES);
        RestoreTxtFile();
        OpenOrUploadPages(pages);
        m_bJobRunning = FALSE;
    } else if (state == VPRINTER_STATE_FAILED) {
        KillTimer(id);
        StopJobThread();
        ShowJobPrompt("CTRLS_MES49");
        m_bJobRunning = FALSE;
    }
}

// A print from another program through the system's print queue: its pages
// open on a board of their own, shared like a printed document, while no
// job of this whiteboard runs and the user may operate the board.
void CWBFrame::OnOutsidePrint()
{
    if (m_bJobRunning || !m_bOperateRight || !m_pViewMan)
        return;
    std::vector<std::string> pages;
    std::string title;
    if (!VPrinterTakeDonePages(&pages, &title, WB_MAX_CONVERTED_PAGES))
        return;
    DataLog("Printed pages arrived: %s, %u pages\n", title.c_str(), unsigned(pages.size()));
    m_strJobName = title;
    m_bOpenHere = TRUE;
    OpenOrUploadPages(pages);
}

void CWBFrame::OpenOrUploadPages(std::vector<std::string>& pages)
{
    SIZE size{};
    if (pages.empty() || !GetPictureSize(pages[0].c_str(), &size))
        return;
    std::vector<char*> paths;
    for (auto& p : pages)
        paths.push_back(p.data());
    if (m_bOpenHere) {
        m_bOpenHere = FALSE;
        if (!m_pViewMan)
            return;
        EnsureBoardLimit();
        CWBView* v = m_pViewMan->CreateBoard(&m_ctx, int(paths.size()), m_strJobName.c_str(), paths.data());
        if (v) {
            ShowBoard(v, TRUE);
            if (v->GetBackgroundCount() == 0 || !m_pFileMgr)
                v->SendAllObjects();
        }
        return;
    }
    DataLog("Ontimer()  StartSendWBFile FileName=%s\n", m_strJobName.c_str());
    if (m_pFileMgr)
        m_pFileMgr->StartSendFiles(nullptr, 0, m_folderId, m_bDocFlag, 0, m_strJobName.c_str(), &size, paths.data(),
                                   WORD(paths.size()), m_dwMeetingId, FALSE);
}

void CWBFrame::StartSendPPtFile()
{
    const std::string t = JobFolder();
    const std::string dir = t + "\\temp_ppt";
    struct Page {
        int number;
        std::string name;
    };
    std::vector<Page> found;
    for (const std::string& f : PlainFiles(dir)) {
        const int n = PageNumberFromName(TitleOf(f).c_str());
        if (n >= 0)
            found.push_back({n, f});
        else
            DataLog("StartSendPPtFile() %s has no page number\n", f.c_str());
    }
    // The lowest page number fixes the numbering (pages from 0 or from 1),
    // whatever order the folder lists them in.
    std::sort(found.begin(), found.end(), [](const Page& a, const Page& b) { return a.number < b.number; });
    std::string ext;
    int first = 0;
    if (!found.empty()) {
        ext = GetFileExt(found[0].name.c_str());
        first = found[0].number == 0 ? 0 : 1;
    }
    std::vector<std::string> slots(WB_MAX_CONVERTED_PAGES);
    for (const Page& p : found) {
        const int index = p.number - first;
        if (index < 0 || index >= WB_MAX_CONVERTED_PAGES || !slots[size_t(index)].empty() ||
            GetFileExt(p.name.c_str()) != ext) {
            DataLog("StartSendPPtFile() %s left out\n", p.name.c_str());
            continue;
        }
        slots[size_t(index)] = p.name;
    }
    std::vector<std::string> pages;
    const DWORD tick = GetTickCount();
    for (const std::string& s : slots) {
        if (s.empty())
            continue;
        char target[MAX_PATH];
        snprintf(target, sizeof target, "%s\\%u_%u_%d.%s", t.c_str(), unsigned(GetCurrentProcessId()),
                 unsigned(tick), int(pages.size() + 1), ext.c_str());
        if (!MoveFile((dir + "\\" + s).c_str(), target)) {
            DataLog("StartSendPPtFile() %s could not be moved\n", s.c_str());
            continue;
        }
        pages.emplace_back(target);
    }
    DataLog("StartSendPPtFile() and convert filecount =%d ext=%s\n", int(pages.size()), ext.c_str());
    OpenOrUploadPages(pages);
}

void CWBFrame::StartSendPPtHtml()
{
    const std::string t = JobFolder();
    std::vector<std::string> list = {t + "\\temp_ppt.htm"};
    for (const std::string& f : PlainFiles(t + "\\temp_ppt.files"))
        list.push_back(t + "\\temp_ppt.files\\" + f);
    const std::string ext = GetFileExt(list[0].c_str());
    DataLog("StartSendPPtFile() and convert filecount =%d ext=%s\n", int(list.size()), ext.c_str());
    std::vector<char*> paths;
    for (auto& p : list)
        paths.push_back(p.data());
    SIZE none{0, 0};
    if (m_pFileMgr)
        m_pFileMgr->StartSendHtmlFiles(nullptr, 0, m_folderId, m_bDocFlag, 0, m_strJobName.c_str(), &none,
                                       paths.data(), WORD(paths.size()), m_dwMeetingId, FALSE);
}
