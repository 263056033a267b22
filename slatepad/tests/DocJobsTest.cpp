// Document jobs of the whiteboard frame: presentations through the
// converter into page pictures and a board, documents into web pages for
// the document store, other files through the virtual printer; the
// conversion box; the printer's shared block.
#include <signal.h>
#include <pwd.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ChildProcess.h"
#include "convert/DocConvert.h"
#include "DlgConvert.h"
#include "PageStore.h"
#include "SlateModule.h"
#include "SlateTestSupport.h"
#include "VPrinterClient.h"
#include "WBFrame.h"
#include "platform_internal.h"
#include "platform_test.h"
#include "winspool.h"

namespace fs = std::filesystem;
using slatetest::PumpUntil;

namespace {

const fs::path kJobData = fs::path(VELMORA_SOURCE_DIR) / "slatepad/tests/data/jobs";

std::string ReadFile(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// What the frame hands the file manager.
struct Upload {
    bool html = false;
    std::vector<std::string> paths;
    std::string name;
    SIZE size{};
    bool withBoard = false;
};

class CRecordingFileMgr : public IFileTrsCore {
public:
    std::vector<Upload> uploads;
    void SetMeetingId(DWORD) override {}
    void SetCmdMgr(CCmdMgr*) override {}
    void SetFrame(IWBFrameCore*) override {}
    void Close() override {}
    IFileTrsMgr* GetFileTrsMgr() override { return nullptr; }
    void OnFileInfoAccepted(WORD, const BYTE*, DWORD, const char*) override {}
    void OnFileInfoRefused(WORD) override {}
    void OnFileNotice(const BYTE*, const BYTE*, BYTE, const char*, BYTE) override {}
    void OnNewFolderResult(const BYTE*, const BYTE*, const char*, BYTE) override {}
    void OnDeleteResult(const BYTE*, BYTE) override {}
    void OnRenameResult(const BYTE*, const char*, BYTE) override {}
    void OnMoveResult(const BYTE*, const BYTE*, const BYTE*, BYTE) override {}
    void OnListResult(const BYTE*, int) override {}
    BOOL StartSendFiles(CWBView* v, DWORD, const BYTE*, BYTE, BYTE, const char* name, const SIZE* size, char** paths,
                        WORD count, DWORD, BOOL) override
    {
        return Record(false, v, name, size, paths, count);
    }
    BOOL StartSendHtmlFiles(CWBView* v, DWORD, const BYTE*, BYTE, BYTE, const char* name, const SIZE* size,
                            char** paths, WORD count, DWORD, BOOL) override
    {
        return Record(true, v, name, size, paths, count);
    }

private:
    BOOL Record(bool html, CWBView* v, const char* name, const SIZE* size, char** paths, WORD count)
    {
        Upload u;
        u.html = html;
        u.withBoard = v != nullptr;
        u.name = name ? name : "";
        u.size = size ? *size : SIZE{};
        for (WORD i = 0; i < count; i++)
            u.paths.emplace_back(paths[i]);
        uploads.push_back(u);
        return TRUE;
    }
};

class CJobFrame : public CWBFrame {
public:
    std::vector<std::string> prompts;

protected:
    void SendRecordBytes(const BYTE*, int) override {}
    void ShowJobPrompt(const char* key) override { prompts.emplace_back(key); }
};

class CHostWnd : public CWnd {
public:
    BOOL Make()
    {
        return CreateEx(0, AfxRegisterWndClass(0, nullptr, (HBRUSH)GetStockObject(BLACK_BRUSH)), "host",
                        WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr, nullptr);
    }
};

class DocJobsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        static std::atomic<int> counter{0};
        PlatformTest_UseHeadlessDisplay();
        SlateModuleInit();
        SlateSetLangFile((std::string(VELMORA_BIN_DIR) + "/Lng/English.ini").c_str());
        home = fs::path(::testing::TempDir()) /
               ("velmora_docjobs_" + std::to_string(getpid()) + "_" + std::to_string(counter++));
        fs::remove_all(home);
        fs::create_directories(home);
        setenv("VELMORA_HOME", home.c_str(), 1);
        // A runtime folder of the test's own: the notes the whiteboard leaves
        // for the print service's backend stay there.
        const char* run = getenv("XDG_RUNTIME_DIR");
        savedRuntime = run ? run : "";
        fs::create_directories(home / "run");
        fs::permissions(home / "run", fs::perms::owner_all);
        setenv("XDG_RUNTIME_DIR", (home / "run").c_str(), 1);
        // The print service authenticated the test's user for its jobs.
        setenv("AUTH_INFO_REQUIRED", "none", 1);
        if (const passwd* pw = getpwuid(geteuid()))
            setenv("AUTH_USERNAME", pw->pw_name, 1);
        fs::create_symlink(fs::path(VELMORA_TEST_BIN_DIR) / "wb_fake_convert", home / "VelmoraConvert");
        fs::create_symlink(fs::path(VELMORA_BIN_DIR) / "velmora-printpages", home / "velmora-printpages");
        setenv("FAKE_PAGE_PNG", (kJobData / "page.png").c_str(), 1);
        setenv("FAKE_CONVERT_LOG", (home / "convert.log").c_str(), 1);
        setenv("FAKE_TOOLS_LOG", (home / "tools.log").c_str(), 1);
        savedPath = getenv("PATH") ? getenv("PATH") : "";
        setenv("PATH", ((fs::path(VELMORA_SOURCE_DIR) / "slatepad/tests/fakebin").string() + ":" + savedPath).c_str(),
               1);
        for (const char* v : {"FAKE_CONVERT", "FAKE_PAGES", "FAKE_FIRST", "FAKE_SOFFICE"})
            unsetenv(v);
        ASSERT_TRUE(host.Make());
        frame = new CJobFrame;
        ASSERT_TRUE(frame->Create(host.m_hWnd));
        // The frame empties its temporary folder once, just after it starts:
        // a job's pages made before that would be taken with it.
        temp = CWBFrame::JobFolder();
        const std::string marker = Temp() + "/startup.marker";
        std::ofstream(marker) << "x";
        ASSERT_TRUE(fs::exists(marker)) << marker;
        ASSERT_TRUE(PumpUntil([&] { return !fs::exists(marker); }));
        RECT rc = {0, 0, 800, 600};
        frame->MoveWindow(&rc);
        frame->SetFileTrsCore(&files);
        frame->SendMessage(WM_WB_LOGIN_CLEAR);
        frame->SetOperateRight(TRUE);
        PlatformTest_RunUntilIdle();
        boardsAtStart = frame->GetViewManager()->GetBoardCount();
        temp = CWBFrame::JobFolder();
    }
    void TearDown() override
    {
        frame->Uninit();
        delete frame;
        host.DestroyWindow();
        PlatformTest_RunUntilIdle();
        setenv("PATH", savedPath.c_str(), 1);
        unsetenv("VELMORA_HOME");
        if (savedRuntime.empty())
            unsetenv("XDG_RUNTIME_DIR");
        else
            setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
        for (const char* v :
             {"FAKE_CONVERT", "FAKE_PAGES", "FAKE_FIRST", "FAKE_SOFFICE", "FAKE_PAGE_PNG", "FAKE_SOURCE_COPY",
              "FAKE_PDFTOPPM_HANG_FROM", "FAKE_HANG_PID", "VELMORA_TOOL_TIMEOUT", "VELMORA_PAGE_TIMEOUT",
              "FAKE_CONVERT_LOG", "FAKE_TOOLS_LOG", "AUTH_INFO_REQUIRED", "AUTH_USERNAME"})
            unsetenv(v);
        fs::remove_all(home);
    }
    // A copy of a fixture in the test's folder, under the name given.
    std::string Doc(const char* fixture, const char* name)
    {
        fs::path to = home / "docs" / name;
        fs::create_directories(to.parent_path());
        fs::copy_file(kJobData / fixture, to, fs::copy_options::overwrite_existing);
        return to.string();
    }
    std::string Temp() const { return velmora::MapPath(temp.c_str()); }
    std::vector<std::vector<std::string>> ConverterRuns() const
    {
        std::vector<std::vector<std::string>> runs(1);
        std::ifstream f(home / "convert.log");
        for (std::string l; std::getline(f, l);) {
            if (l == "--")
                runs.emplace_back();
            else if (l.rfind("child ", 0) != 0 && l != "waiting")
                runs.back().push_back(l);
        }
        runs.pop_back();
        return runs;
    }
    bool JobEnds() { return PumpUntil([&] { return !frame->IsJobRunning(); }); }
    CWBView* NewBoard()
    {
        CWBViewManView* m = frame->GetViewManager();
        return m->GetBoardCount() > boardsAtStart ? m->GetCurrentBoard() : nullptr;
    }
    std::vector<std::string> BoardPages(CWBView* v)
    {
        std::vector<char*> p(size_t(v->GetBackgroundCount()), nullptr);
        v->GetBackgroundPaths(p.data(), unsigned(p.size()));
        return std::vector<std::string>(p.begin(), p.end());
    }
    void InstallPrinter(bool install)
    {
        ChildProcess p;
        std::vector<std::string> args;
        if (!install)
            args.push_back("/uninstall");
        ASSERT_TRUE(p.Start((fs::path(VELMORA_BIN_DIR) / "printerinstall").string(), args));
        p.CloseInput();
        EXPECT_EQ(p.Finish(), 0);
    }

    fs::path home;
    std::string savedPath;
    std::string savedRuntime;
    std::string temp;
    CHostWnd host;
    CJobFrame* frame = nullptr;
    CRecordingFileMgr files;
    int boardsAtStart = 0;
};

TEST_F(DocJobsTest, APresentationBecomesOneBoardOfRenamedPages)
{
    const std::string deck = Doc("page.png", "Quarterly deck.ppt");
    ASSERT_TRUE(frame->ShareFile(deck.c_str(), nullptr, FALSE));
    EXPECT_TRUE(frame->IsJobRunning());
    ASSERT_TRUE(JobEnds());
    ASSERT_TRUE(PumpUntil([&] { return NewBoard() != nullptr; }));
    auto runs = ConverterRuns();
    ASSERT_EQ(runs.size(), 1u);
    const std::vector<std::string>& a = runs[0];
    ASSERT_EQ(a.size(), 6u);
    EXPECT_EQ(velmora::MapPath(a[0].c_str()), (home / "VelmoraConvert").string());
    EXPECT_EQ(a[1], ".ppt");
    EXPECT_EQ(a[2], deck);
    EXPECT_EQ(a[3], temp + "\\temp_ppt.htm");
    EXPECT_EQ(a[4].rfind("DEvidevOfficeShareMem" + std::to_string(getpid()) + "_", 0), 0u) << a[4];
    EXPECT_EQ(a[5], "0");
    CWBView* v = NewBoard();
    EXPECT_STREQ(v->GetTitle(), "Quarterly deck");
    EXPECT_EQ(v->GetPageCount(), 3);
    ASSERT_EQ(files.uploads.size(), 1u);  // the pages go up, then the board is announced
    const Upload& u = files.uploads[0];
    EXPECT_TRUE(u.withBoard);
    ASSERT_EQ(u.paths.size(), 3u);
    for (int i = 0; i < 3; i++) {
        const std::string name = u.paths[size_t(i)].substr(u.paths[size_t(i)].find_last_of('\\') + 1);
        unsigned pid = 0, tick = 0;
        int page = 0;
        char ext[8] = {};
        ASSERT_EQ(sscanf(name.c_str(), "%u_%u_%d.%7s", &pid, &tick, &page, ext), 4) << name;
        EXPECT_EQ(pid, unsigned(getpid()));
        EXPECT_EQ(page, i + 1);
        EXPECT_STREQ(ext, "png");
    }
    EXPECT_TRUE(fs::is_empty(Temp() + "/temp_ppt"));
    EXPECT_TRUE(frame->prompts.empty());
}

TEST_F(DocJobsTest, ConvertingADocumentUploadsItsWebPagesAndOpensNoBoard)
{
    const std::string doc = Doc("minutes.txt", "report.doc");
    ASSERT_TRUE(frame->ConvertFile(doc.c_str(), nullptr, FALSE));
    ASSERT_TRUE(JobEnds());
    ASSERT_TRUE(PumpUntil([&] { return !files.uploads.empty(); }));
    auto runs = ConverterRuns();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0][1], ".doc");
    EXPECT_EQ(runs[0][5], "1");
    const Upload& u = files.uploads[0];
    EXPECT_TRUE(u.html);
    EXPECT_FALSE(u.withBoard);
    EXPECT_EQ(u.name, "report");
    EXPECT_EQ(u.size.cx, 0);
    ASSERT_EQ(u.paths.size(), 3u);
    EXPECT_EQ(u.paths[0], temp + "\\temp_ppt.htm");
    for (size_t i = 1; i < 3; i++)
        EXPECT_EQ(u.paths[i].rfind(temp + "\\temp_ppt.files\\image", 0), 0u) << u.paths[i];
    EXPECT_EQ(NewBoard(), nullptr);
}

TEST_F(DocJobsTest, PagesNumberedFromZeroOrOneLandAtTheSameIndexes)
{
    for (const char* first : {"1", "0"}) {
        setenv("FAKE_FIRST", first, 1);
        setenv("FAKE_PAGES", "5", 1);
        files.uploads.clear();
        ASSERT_TRUE(frame->ShareFile(Doc("page.png", "slides.ppt").c_str(), nullptr, FALSE));
        ASSERT_TRUE(JobEnds());
        ASSERT_TRUE(PumpUntil([&] { return !files.uploads.empty(); })) << first;
        const std::vector<std::string>& p = files.uploads.back().paths;
        std::string all;
        for (const std::string& s : p)
            all += s + "\n";
        ASSERT_EQ(p.size(), 5u) << first << "\n" << all;
        for (size_t i = 0; i < 5; i++)
            EXPECT_EQ(p[i].substr(p[i].rfind('_')), "_" + std::to_string(i + 1) + ".png") << first << "\n" << all;
    }
}

TEST_F(DocJobsTest, ConverterFailuresPromptAndOpenNothing)
{
    const struct {
        const char* mode;
        bool removeProgram;
        const char* prompt;
    } cases[] = {
        {"zero", false, "CTRLS_MES54"},
        {"nothing", false, "CTRLS_MES54"},
        {"pages", true, "CTRLS_MES53"},
    };
    for (const auto& c : cases) {
        setenv("FAKE_CONVERT", c.mode, 1);
        if (c.removeProgram)
            fs::remove(home / "VelmoraConvert");
        frame->prompts.clear();
        ASSERT_TRUE(frame->ShareFile(Doc("page.png", "deck.ppt").c_str(), nullptr, FALSE));
        ASSERT_TRUE(JobEnds()) << c.mode;
        ASSERT_TRUE(PumpUntil([&] { return !frame->prompts.empty(); })) << c.mode;
        EXPECT_EQ(frame->prompts, std::vector<std::string>{c.prompt}) << c.mode;
        EXPECT_EQ(NewBoard(), nullptr) << c.mode;
    }
    EXPECT_TRUE(files.uploads.empty());
}

TEST_F(DocJobsTest, ASecondShareDuringAJobPromptsAndCancelEndsTheConverterAndItsChild)
{
    setenv("FAKE_CONVERT", "child", 1);
    ASSERT_TRUE(frame->ShareFile(Doc("page.png", "deck.ppt").c_str(), nullptr, FALSE));
    ASSERT_TRUE(PumpUntil([&] { return frame->GetConvertDlg() && frame->GetConvertDlg()->IsWindowVisible(); }));
    ASSERT_TRUE(PumpUntil([&] { return ReadFile(home / "convert.log").find("waiting") != std::string::npos; }));
    // A second share and a conversion only prompt.
    ASSERT_TRUE(frame->ShareFile(Doc("page.png", "other.ppt").c_str(), nullptr, FALSE));
    ASSERT_TRUE(frame->ConvertFile(Doc("page.png", "other.doc").c_str(), nullptr, FALSE));
    EXPECT_EQ(frame->prompts, (std::vector<std::string>{"CTRLS_PRINT", "CTRLS_PRINT"}));
    EXPECT_EQ(ConverterRuns().size(), 1u);
    // Pages made so far go with the cancel; sub-folders stay.
    fs::create_directories(Temp() + "/temp_ppt/keep");
    std::ofstream(Temp() + "/temp_ppt/vpage_1.png") << "x";
    CDlgConvert* box = frame->GetConvertDlg();
    EXPECT_TRUE(PumpUntil([&] { return box->GetCountText() == "1 pages converted"; }));
    int child = 0;
    sscanf(ReadFile(home / "convert.log").substr(ReadFile(home / "convert.log").find("child ")).c_str(), "child %d",
           &child);
    ASSERT_GT(child, 0);
    box->SendMessage(WM_COMMAND, IDC_CONVERT_CANCEL);
    ASSERT_TRUE(JobEnds());
    EXPECT_FALSE(box->IsWindowVisible());
    EXPECT_TRUE(fs::exists(Temp() + "/temp_ppt/keep"));
    EXPECT_FALSE(fs::exists(Temp() + "/temp_ppt/vpage_1.png"));
    EXPECT_TRUE(PumpUntil([&] {
        std::ifstream st("/proc/" + std::to_string(child) + "/stat");
        std::string s;
        std::getline(st, s);
        return s.empty() || s.find(") Z") != std::string::npos;
    }));
    PlatformTest_RunUntilIdle();
    EXPECT_EQ(frame->prompts.size(), 2u);  // a cancel prompts nothing
    EXPECT_EQ(NewBoard(), nullptr);
}

TEST_F(DocJobsTest, HostileConverterOutputStaysInsideTheTempFolder)
{
    setenv("FAKE_CONVERT", "hostile", 1);
    const std::string passwd = ReadFile("/etc/passwd");
    ASSERT_TRUE(frame->ShareFile(Doc("page.png", "deck.ppt").c_str(), nullptr, FALSE));
    ASSERT_TRUE(JobEnds());
    ASSERT_TRUE(PumpUntil([&] { return !files.uploads.empty(); })) << [&] {
        // What was left, for a run that fails under load.
        std::string seen = "prompts:";
        for (const std::string& k : frame->prompts)
            seen += " " + k;
        for (auto& e : fs::recursive_directory_iterator(Temp()))
            seen += "\n" + e.path().string();
        return seen;
    }();
    // Pages 1-3 and the page 4 that is no picture; links, folders, numbers
    // past the list and other kinds are left alone.
    const std::vector<std::string>& p = files.uploads[0].paths;
    EXPECT_EQ(p.size(), 4u);
    for (const std::string& s : p)
        EXPECT_EQ(s.rfind(temp + "\\", 0), 0u) << s;
    EXPECT_EQ(ReadFile("/etc/passwd"), passwd);
    EXPECT_TRUE(fs::is_symlink(Temp() + "/temp_ppt/vpage_9.png"));
    EXPECT_TRUE(fs::is_directory(Temp() + "/temp_ppt/vpage_11.png"));
    EXPECT_TRUE(fs::exists(Temp() + "/temp_ppt/vpage_2500.png"));
}

TEST_F(DocJobsTest, PrintedDocumentsComeBackAsPagesOnlyWhileThePrinterIsInstalled)
{
    // No printer yet: the print is refused.
    ASSERT_TRUE(frame->ShareFile(Doc("note.pdf", "note.pdf").c_str(), nullptr, FALSE));
    EXPECT_EQ(frame->prompts, std::vector<std::string>{"CTRLS_MES50"});
    EXPECT_FALSE(frame->IsJobRunning());
    InstallPrinter(true);
    frame->prompts.clear();
    // A capital JPG is no picture to open: it is printed.
    const struct {
        const char* fixture;
        const char* name;
        bool share;  // ShareFile (a board) or ShareDocument (an upload)
        const char* pages;
    } cases[] = {
        {"note.pdf", "note.pdf", true, "1"},
        {"page.png", "Photo.JPG", true, "2"},
        {"minutes.txt", "minutes.txt", false, "3"},
        // Names beyond ASCII: the whiteboard holds code-page text, the disk UTF-8.
        {"minutes.txt", "会议 记录.doc", true, "2"},
        {"minutes.txt", "会议.txt", false, "1"},
    };
    for (const auto& c : cases) {
        setenv("FAKE_PAGES", c.pages, 1);
        const std::string doc = Doc(c.fixture, c.name);
        const std::string before = ReadFile(doc);
        const int boards = frame->GetViewManager()->GetBoardCount();
        files.uploads.clear();
        const std::string ansiDoc = velmora::Utf8ToAcp(doc);
        if (c.share)
            ASSERT_TRUE(frame->ShareFile(ansiDoc.c_str(), nullptr, FALSE));
        else
            ASSERT_EQ(frame->ShareDocument(ansiDoc.c_str(), nullptr, 0), 1);
        ASSERT_TRUE(JobEnds()) << c.name;
        ASSERT_EQ(files.uploads.size(), 1u) << c.name;
        const Upload& u = files.uploads[0];
        EXPECT_EQ(u.withBoard, c.share) << c.name;
        EXPECT_EQ(frame->GetViewManager()->GetBoardCount(), boards + (c.share ? 1 : 0)) << c.name;
        const std::string base = VPrinterBaseName(velmora::Utf8ToAcp(c.name).c_str());
        ASSERT_EQ(u.paths.size(), size_t(atoi(c.pages))) << c.name;
        for (size_t i = 0; i < u.paths.size(); i++) {
            EXPECT_EQ(u.paths[i], temp + "\\" + base + std::to_string(i + 1) + ".png");
            EXPECT_TRUE(fs::exists(velmora::MapPath(u.paths[i].c_str()))) << u.paths[i];
        }
        // The user's file is untouched and no ".rtf" appears beside it.
        EXPECT_EQ(ReadFile(doc), before);
        EXPECT_FALSE(fs::exists(fs::path(doc).replace_extension(".rtf")));
    }
    EXPECT_FALSE(fs::exists(Temp() + "/minutes.rtf"));  // the private copy is gone
    // LibreOffice read the copy as text.
    EXPECT_NE(ReadFile(home / "tools.log").find("/document.txt"), std::string::npos);
    EXPECT_TRUE(frame->prompts.empty());
    // A failed print.
    setenv("FAKE_SOFFICE", "fail", 1);
    ASSERT_TRUE(frame->ShareFile(Doc("minutes.txt", "broken.odt").c_str(), nullptr, FALSE));
    ASSERT_TRUE(JobEnds());
    EXPECT_EQ(frame->prompts, std::vector<std::string>{"CTRLS_MES49"});
    // Uninstalled: refused again.
    InstallPrinter(false);
    frame->prompts.clear();
    ASSERT_TRUE(frame->ShareFile(Doc("note.pdf", "again.pdf").c_str(), nullptr, FALSE));
    EXPECT_EQ(frame->prompts, std::vector<std::string>{"CTRLS_MES50"});
}

// The printer block is the user's one: another whiteboard of the user
// starting while a print is under way (the printer side not yet at the
// block) keeps that print, and its pages come to the printing whiteboard.
TEST_F(DocJobsTest, APrintUnderWaySurvivesAnotherWhiteboardStarting)
{
    InstallPrinter(true);
    CSharedMemory held;
    ASSERT_TRUE(held.Open(VPRINTER_SHARE_NAME, sizeof(ST_VPRINTER_SHARE)));
    ASSERT_TRUE(held.Lock());  // the printer side waits for it
    ASSERT_TRUE(frame->ShareFile(Doc("note.pdf", "held.pdf").c_str(), nullptr, FALSE));
    CVPrinterClient other;
    ASSERT_TRUE(other.Init((home / "elsewhere").c_str()));
    held.Unlock();
    ASSERT_TRUE(JobEnds());
    EXPECT_TRUE(frame->prompts.empty());
    ASSERT_EQ(files.uploads.size(), 1u);
    EXPECT_EQ(files.uploads[0].paths, std::vector<std::string>{temp + "\\held1.png"});
    other.Uninit();
    InstallPrinter(false);
}

TEST_F(DocJobsTest, PageNumbersAndShortFoldersAsTables)
{
    const struct {
        const char* title;
        int number;
    } names[] = {{"vpage_1", 1}, {"Slide_12", 12}, {"abcdef0", 0}, {"vpage_", -1},   {"short", -1},
                 {"vpage_x1", -1}, {"vpage_7b", 7}, {"vpage_99999999999", -1}, {"", -1}};
    for (const auto& n : names)
        EXPECT_EQ(CWBFrame::PageNumberFromName(n.title), n.number) << n.title;
    for (const char* f : {"C:\\", "/", "ab", "", "C:"})
        EXPECT_FALSE(DeleteDirectory(f, TRUE)) << f;
}

// ---- the conversion box ------------------------------------------------------

TEST_F(DocJobsTest, TheBoxCountsPagesAnimatesAndRestarts)
{
    CDlgConvert box;
    ASSERT_TRUE(box.CreateBox(frame));
    const std::string out = Temp() + "/count";
    fs::create_directories(out + "/sub");
    std::ofstream(out + "/a.png") << "a";
    std::ofstream(out + "/b.png") << "b";
    fs::create_symlink("/etc/passwd", out + "/link.png");
    box.ShowProgress((temp + "\\count").c_str(), TRUE, "deck", nullptr);
    EXPECT_TRUE(box.IsWindowVisible());
    EXPECT_EQ(box.GetCountText(), "0 pages converted");
    std::vector<std::string> dots;
    for (int i = 0; i < 7; i++) {
        box.SendMessage(WM_TIMER, WB_CONVERT_TIMER);
        dots.push_back(box.GetWaitText());
    }
    const std::string w = "Converting, please wait";
    EXPECT_EQ(dots, (std::vector<std::string>{w + ".", w + "..", w + "...", w + "....", w + ".....", w + "......",
                                              w + "."}));
    EXPECT_EQ(box.GetCountText(), "2 pages converted");
    box.SendMessage(WM_COMMAND, IDC_CONVERT_HIDE);
    EXPECT_FALSE(box.IsWindowVisible());
    EXPECT_FALSE(box.IsCancelled());
    box.ShowProgress(nullptr, TRUE, nullptr, nullptr);
    EXPECT_EQ(box.GetStep(), 0);
    box.SendMessage(WM_TIMER, WB_CONVERT_TIMER);
    EXPECT_EQ(box.GetWaitText(), w + ".");
    // Formats that an edited language file breaks stay harmless.
    EXPECT_EQ(FormatLangOne("%s %s %n", 's', "x", 0), "%s %s %n x");
    EXPECT_EQ(FormatLangOne("%d of %d", 'd', nullptr, 4), "%d of %d 4");
    box.SendMessage(WM_COMMAND, IDC_CONVERT_CLOSE);
    EXPECT_TRUE(box.IsCancelled());
    EXPECT_FALSE(fs::exists(out + "/a.png"));
    EXPECT_TRUE(fs::is_symlink(out + "/link.png"));
    EXPECT_TRUE(fs::exists(out + "/sub"));
    EXPECT_FALSE(ReadFile("/etc/passwd").empty());
    box.DestroyWindow();
}

TEST_F(DocJobsTest, BoxPictures)
{
    for (const char* lang : {"English", "SimplifiedChinese"}) {
        SlateSetLangFile((std::string(VELMORA_BIN_DIR) + "/Lng/" + lang + ".ini").c_str());
        CDlgConvert box;
        ASSERT_TRUE(box.CreateBox(frame));
        box.ShowProgress((temp + "\\none").c_str(), TRUE, "deck", nullptr);
        for (int i = 0; i < 3; i++)
            box.SendMessage(WM_TIMER, WB_CONVERT_TIMER);
        CRect rc;
        box.GetWindowRect(&rc);
        EXPECT_EQ(rc.Width(), 330);
        EXPECT_EQ(rc.Height(), 120);
        box.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        PlatformTest_RunUntilIdle();
        const std::string out = ::testing::TempDir() + "convertbox_" + lang + ".png";
        EXPECT_TRUE(PlatformTest_SaveWindowPng(box.m_hWnd, out.c_str())) << out;
        box.DestroyWindow();
    }
}

// ---- printing from any program: the print service's backend ----------------

// A PDF of n pages, each with a line of text.
std::string SmallPdf(int n)
{
    std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R >>", "", "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    std::string kids;
    for (int i = 0; i < n; i++) {
        const int page = 4 + 2 * i;
        kids += std::to_string(page) + " 0 R ";
        objs.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents " + std::to_string(page + 1) +
                       " 0 R /Resources << /Font << /F1 3 0 R >> >> >>");
        const std::string text = "BT /F1 24 Tf 40 100 Td (Printed page " + std::to_string(i + 1) + ") Tj ET";
        objs.push_back("<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream");
    }
    objs[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) + " >>";
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objs.size(); i++) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objs[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objs.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t o : offsets) {
        char line[32];
        snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objs.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

// The user who prints: the tests' own (run as root, the backend becomes
// that user as it would become any other).
std::string Me()
{
    const passwd* pw = getpwuid(geteuid());
    return pw ? pw->pw_name : "";
}

// The backend as the print service runs it: job id, user, title, copies,
// options, the document on standard input. Its exit status; its messages
// in *said.
int RunBackend(const std::vector<std::string>& args, const std::string& input, std::string* said = nullptr)
{
    ChildProcess p;
    p.TakeErrorsToo();
    if (!p.Start((fs::path(VELMORA_BIN_DIR) / "velmoraprint").string(), args))
        return -1;
    if (!input.empty())
        p.Send(input);
    p.CloseInput();
    const int st = p.Finish();
    if (said)
        *said = p.Output();
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

TEST_F(DocJobsTest, APrintFromAnotherProgramOpensOnABoard)
{
    std::string said;
    EXPECT_EQ(0, RunBackend({"42", Me(), "Quarterly report.pdf", "1", ""}, SmallPdf(2), &said)) << said;
    ASSERT_TRUE(PumpUntil([&] { return NewBoard() != nullptr; })) << said;
    CWBView* v = NewBoard();
    EXPECT_STREQ(v->GetTitle(), "Quarterly report-42");
    EXPECT_EQ(v->GetPageCount(), 2);
    // Shared as a printed document is: its pages go up with the board.
    ASSERT_EQ(files.uploads.size(), 1u);
    EXPECT_TRUE(files.uploads[0].withBoard);
    EXPECT_EQ(files.uploads[0].paths,
              (std::vector<std::string>{temp + "\\Quarterly report-421.png", temp + "\\Quarterly report-422.png"}));
    for (const std::string& page : BoardPages(v))
        EXPECT_TRUE(fs::exists(velmora::MapPath(page.c_str()))) << page;
    // Taken once: the block is free again.
    EXPECT_EQ(VPrinterIsPrinting(), 0u);
    frame->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    PlatformTest_RunUntilIdle();
    const std::string out = ::testing::TempDir() + "printed_board.png";
    EXPECT_TRUE(PlatformTest_SaveWindowPng(host.m_hWnd, out.c_str())) << out;

    // A title that names folders or holds other text keeps plain characters only.
    EXPECT_EQ(0, RunBackend({"7", Me(), "../../x/会议;$(id).txt", "1", ""}, SmallPdf(1), &said)) << said;
    ASSERT_TRUE(PumpUntil([&] { return frame->GetViewManager()->GetBoardCount() == boardsAtStart + 2; }));
    EXPECT_STREQ(frame->GetViewManager()->GetCurrentBoard()->GetTitle(), "_________id_-7");

    // Refused: no PDF, a bad job id, wrong arguments; no board opens.
    const int boards = frame->GetViewManager()->GetBoardCount();
    EXPECT_EQ(1, RunBackend({"43", Me(), "notes.txt", "1", ""}, "plain text\n", &said));
    EXPECT_NE(said.find("ERROR: the job is not a PDF document"), std::string::npos) << said;
    EXPECT_EQ(1, RunBackend({"4;3", Me(), "a", "1", ""}, SmallPdf(1), &said));
    EXPECT_EQ(1, RunBackend({"44", Me()}, SmallPdf(1), &said));
    // Its own file instead of standard input.
    const fs::path doc = home / "job.pdf";
    std::ofstream(doc, std::ios::binary) << SmallPdf(3);
    EXPECT_EQ(0, RunBackend({"45", Me(), "", "1", "", doc.string()}, "", &said)) << said;
    ASSERT_TRUE(PumpUntil([&] { return frame->GetViewManager()->GetBoardCount() == boards + 1; }));
    EXPECT_STREQ(frame->GetViewManager()->GetCurrentBoard()->GetTitle(), "print-45");
    EXPECT_EQ(frame->GetViewManager()->GetCurrentBoard()->GetPageCount(), 3);
    // Listing its device.
    EXPECT_EQ(0, RunBackend({}, "", &said));
    EXPECT_EQ(said, "direct velmoraprint:/ \"Velmora Virtual Printer\" \"Velmora Virtual Printer\"\n");
}

// A print arrives while an earlier one waits in the block: it waits until the
// whiteboard takes the earlier one, and neither is lost.
TEST_F(DocJobsTest, APrintWaitsWhileTheBlockHoldsAnother)
{
    frame->SetOperateRight(FALSE);  // nothing is taken for now
    VPrinterSetMayShow(TRUE);       // though prints are let in
    EXPECT_EQ(0, RunBackend({"1", Me(), "first", "1", ""}, SmallPdf(1)));
    EXPECT_EQ(VPrinterIsPrinting(), DWORD(VPRINTER_STATE_DONE));
    ChildProcess second;
    second.TakeErrorsToo();
    ASSERT_TRUE(second.Start((fs::path(VELMORA_BIN_DIR) / "velmoraprint").string(), {"2", Me(), "second", "1", ""}));
    second.Send(SmallPdf(2));
    second.CloseInput();
    ASSERT_FALSE(second.WaitLine("INFO: Turning").empty());
    frame->SetOperateRight(TRUE);
    ASSERT_TRUE(PumpUntil([&] { return frame->GetViewManager()->GetBoardCount() == boardsAtStart + 2; }))
        << second.Output();
    EXPECT_EQ(0, second.Finish()) << second.Output();
    std::vector<std::string> titles;
    for (DWORD id : frame->GetViewManager()->GetBoardIds())
        titles.emplace_back(frame->GetViewManager()->FindBoard(id)->GetTitle());
    EXPECT_NE(std::find(titles.begin(), titles.end(), "first-1"), titles.end());
    EXPECT_NE(std::find(titles.begin(), titles.end(), "second-2"), titles.end());
}

// A board without the drawing right cannot show a print: the print is
// refused with its reason, which the print service records for the user,
// and nothing waits unseen in the block; once the board has the right, the
// same print opens.
TEST_F(DocJobsTest, APrintIsRefusedWithItsReasonWhileTheBoardMayNotShowIt)
{
    frame->SetOperateRight(FALSE);
    std::string said;
    EXPECT_EQ(1, RunBackend({"50", Me(), "minutes", "1", ""}, SmallPdf(1), &said));
    EXPECT_EQ(said.rfind("ERROR: the whiteboard may not show printed pages now: it needs the drawing right", 0), 0u)
        << said;
    EXPECT_EQ(VPrinterIsPrinting(), 0u);
    for (const auto& e : fs::directory_iterator(Temp()))
        EXPECT_NE(e.path().extension(), ".png") << e.path();
    frame->SetOperateRight(TRUE);
    EXPECT_EQ(0, RunBackend({"51", Me(), "minutes", "1", ""}, SmallPdf(1), &said)) << said;
    ASSERT_TRUE(PumpUntil([&] { return NewBoard() != nullptr; })) << said;
    EXPECT_STREQ(NewBoard()->GetTitle(), "minutes-51");
}

// The print service names as the job's user whoever the printing program
// says it prints for (`lp -U`), unless it authenticated him: then it names
// him in AUTH_USERNAME too. A job whose user it did not vouch for is refused
// with the reason, and reaches no board; so is one of a queue that asks its
// clients for credentials to pass on, which any client may give.
TEST_F(DocJobsTest, AJobWhoseUserThePrintServiceDidNotAuthenticateIsRefused)
{
    const struct {
        const char* asked;          // AUTH_INFO_REQUIRED (nullptr: not set)
        const char* authenticated;  // AUTH_USERNAME (nullptr: not set; "=": the job's user)
        bool taken;
    } cases[] = {
        {"none", nullptr, false},   {nullptr, nullptr, false},         {"none", "", false},
        {"none", "mallory", false}, {"username,password", "=", false}, {"none", "=", true},
    };
    int job = 80;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.asked ? c.asked : "-") + " " + (c.authenticated ? c.authenticated : "-"));
        if (c.asked)
            setenv("AUTH_INFO_REQUIRED", c.asked, 1);
        else
            unsetenv("AUTH_INFO_REQUIRED");
        if (c.authenticated)
            setenv("AUTH_USERNAME", strcmp(c.authenticated, "=") ? c.authenticated : Me().c_str(), 1);
        else
            unsetenv("AUTH_USERNAME");
        const int boards = frame->GetViewManager()->GetBoardCount();
        std::string said;
        const std::string id = std::to_string(job++);
        EXPECT_EQ(c.taken ? 0 : 1, RunBackend({id, Me(), "claimed", "1", ""}, SmallPdf(1), &said)) << said;
        if (c.taken) {
            ASSERT_TRUE(PumpUntil([&] { return frame->GetViewManager()->GetBoardCount() == boards + 1; })) << said;
            EXPECT_EQ(frame->GetViewManager()->GetCurrentBoard()->GetTitle(), "claimed-" + id);
        } else {
            EXPECT_EQ(said.rfind("ERROR: the print service did not authenticate the job's user", 0), 0u) << said;
            EXPECT_EQ(VPrinterIsPrinting(), 0u);
            PlatformTest_RunUntilIdle();
            EXPECT_EQ(frame->GetViewManager()->GetBoardCount(), boards);
        }
    }
}

// The backend holds the queue, which serves one job at a time: nothing it
// meets may stall it. A FIFO (or anything but a file of the user's) named
// as a note of a program folder is passed over without waiting for a
// writer; a whiteboard's lock held for good is waited for a bounded time,
// and the job ends with the reason.
TEST_F(DocJobsTest, NothingTheBackendMeetsHoldsTheQueueForGood)
{
    // The folder of the notes, where the whiteboard left its own.
    const std::string notes = VPrinterHomesFolder();
    ASSERT_FALSE(notes.empty());
    ASSERT_TRUE(fs::exists(notes + "/" + std::to_string(getpid()))) << notes;
    ASSERT_EQ(mkfifo((notes + "/999999999").c_str(), 0600), 0);
    std::ofstream(notes + "/999999998") << "/not/a/user/folder";
    if (geteuid() == 0) {
        ASSERT_EQ(chown((notes + "/999999998").c_str(), 65534, 65534), 0);
    }
    ChildProcess p;
    p.TakeErrorsToo();
    ASSERT_TRUE(p.Start((fs::path(VELMORA_BIN_DIR) / "velmoraprint").string(), {"90", Me(), "fifo", "1", ""}));
    p.Send(SmallPdf(1));
    bool hung = false;
    const int st = p.FinishWithin(60000, &hung);
    ASSERT_FALSE(hung) << "the backend waited on the FIFO";
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << p.Output();
    ASSERT_TRUE(PumpUntil([&] { return NewBoard() != nullptr; })) << p.Output();
    EXPECT_STREQ(NewBoard()->GetTitle(), "fifo-90");

    // The lock held by a process that does not let it go.
    ChildProcess holder;
    ASSERT_TRUE(holder.Start((fs::path(VELMORA_TEST_BIN_DIR) / "kernel_ipc_helper").string(),
                             {"lock", VPRINTER_SHARE_NAME "Mutex"}));
    ASSERT_EQ(holder.WaitLine("locked"), "locked");
    ChildProcess q;
    q.TakeErrorsToo();
    ASSERT_TRUE(q.Start((fs::path(VELMORA_BIN_DIR) / "velmoraprint").string(), {"91", Me(), "locked", "1", ""}));
    q.Send(SmallPdf(1));
    const int qst = q.FinishWithin(60000, &hung);
    holder.Kill();
    holder.Finish();
    ASSERT_FALSE(hung) << "the backend waited for the lock for good";
    EXPECT_TRUE(WIFEXITED(qst) && WEXITSTATUS(qst) == 1) << q.Output();
    EXPECT_NE(q.Output().find("ERROR: the whiteboard's lock was not free"), std::string::npos) << q.Output();
}

// A long or huge document: a print makes at most 500 pages, one at a time,
// each at most 4096 pixels on its longer side, within the tool time limit;
// what was made before a cap or the limit reaches the board, and the
// service's log says what was left out.
TEST_F(DocJobsTest, APrintIsCappedInPagesPixelsAndTime)
{
    frame->SetOperateRight(FALSE);  // the test takes the pages itself
    VPrinterSetMayShow(TRUE);
    struct Case {
        const char* doc;
        const char* hangFrom;  // pdftoppm never ends from this page on
        const char* timeLimit;
        size_t pages;
        const char* warning;
        const char* pageLimit;
        int sized;  // the pages whose sizes are asked for: the page cap's work
    };
    const Case cases[] = {
        {"FAKEPDF pages=3 big=2", nullptr, nullptr, 3, nullptr, nullptr, 3},
        {"FAKEPDF pages=4", "3", "8", 2, "WARNING: the time limit of 8 s was met after 2 of 4 pages", nullptr, 4},
        // One page that takes too long ends the job there, long before the
        // job's own limit. A long document is worked on as its first 500
        // pages (what the cap leaves out is said as ToPagesTest shows with a
        // small cap: 500 pages of the stand-in take minutes on a busy machine).
        {"FAKEPDF pages=5000", "3", "60", 2, "WARNING: page 3 was not made within 5 s: 2 of 5000 pages are made", "5",
         500},
    };
    int job = 60;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.doc);
        fs::remove(home / "tools.log");
        if (c.hangFrom)
            setenv("FAKE_PDFTOPPM_HANG_FROM", c.hangFrom, 1);
        if (c.timeLimit)
            setenv("VELMORA_TOOL_TIMEOUT", c.timeLimit, 1);
        if (c.pageLimit)
            setenv("VELMORA_PAGE_TIMEOUT", c.pageLimit, 1);
        std::string said;
        const std::string id = std::to_string(job++);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(0, RunBackend({id, Me(), "big", "1", ""}, std::string("%PDF-1.4\n") + c.doc, &said)) << said;
        if (c.pageLimit) {
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(atoi(c.timeLimit))) << said;
        }
        unsetenv("FAKE_PDFTOPPM_HANG_FROM");
        unsetenv("VELMORA_TOOL_TIMEOUT");
        unsetenv("VELMORA_PAGE_TIMEOUT");
        if (c.warning)
            EXPECT_NE(said.find(c.warning), std::string::npos) << said;
        else
            EXPECT_EQ(said.find("WARNING"), std::string::npos) << said;
        std::vector<std::string> pages;
        ASSERT_TRUE(VPrinterTakeDonePages(&pages, nullptr, WB_MAX_CONVERTED_PAGES)) << said;
        ASSERT_EQ(pages.size(), c.pages);
        for (const std::string& p : pages)
            EXPECT_TRUE(fs::remove(velmora::MapPath(p.c_str()))) << p;
        // One page a time; a page larger than the cap drawn smaller.
        std::istringstream log(ReadFile(home / "tools.log"));
        size_t runs = 0;
        bool sized = false;
        for (std::string line; std::getline(log, line);) {
            if (line.rfind("pdfinfo -f", 0) == 0)
                sized = line.rfind("pdfinfo -f 1 -l " + std::to_string(c.sized) + " ", 0) == 0;
            if (line.rfind("pdftoppm", 0) != 0)
                continue;
            const std::string page = std::to_string(++runs);
            EXPECT_EQ(line.rfind("pdftoppm -png -f " + page + " -l " + page + " -singlefile " +
                                     (std::string(c.doc).find("big=" + page) != std::string::npos ? "-scale-to 4096 "
                                                                                                  : "-r 96 "),
                                 0),
                      0u)
                << line;
        }
        EXPECT_EQ(runs, c.hangFrom ? c.pages + 1 : c.pages);
        EXPECT_TRUE(sized) << ReadFile(home / "tools.log");
    }
    // A first page that takes too long: nothing to deliver, and the job's
    // reason says why.
    setenv("FAKE_PDFTOPPM_HANG_FROM", "1", 1);
    setenv("VELMORA_PAGE_TIMEOUT", "5", 1);
    std::string said;
    EXPECT_EQ(1, RunBackend({"70", Me(), "big", "1", ""}, "%PDF-1.4\nFAKEPDF pages=4", &said)) << said;
    EXPECT_NE(said.find("ERROR: no page was made: page 1 was not made within 5 s: 0 of 4 pages are made"),
              std::string::npos)
        << said;
}

// A document past the page cap gives its first pages, one pdftoppm run a
// page, the sizes of those pages alone asked for, and says what was left
// out; one within the cap says nothing.
TEST(ToPagesTest, ADocumentPastThePageCapGivesItsFirstPagesAndSaysSo)
{
    const fs::path dir = fs::path(::testing::TempDir()) / ("velmora_topages_" + std::to_string(getpid()));
    struct Env {
        std::string path = getenv("PATH") ? getenv("PATH") : "";
        ~Env()
        {
            setenv("PATH", path.c_str(), 1);
            unsetenv("FAKE_PAGE_PNG");
            unsetenv("FAKE_TOOLS_LOG");
        }
    } env;
    setenv("PATH", ((fs::path(VELMORA_SOURCE_DIR) / "slatepad/tests/fakebin").string() + ":" + env.path).c_str(), 1);
    setenv("FAKE_PAGE_PNG", (kJobData / "page.png").c_str(), 1);
    setenv("FAKE_TOOLS_LOG", (dir / "tools.log").c_str(), 1);
    const struct {
        int pages, cap, made;
        const char* cut;
    } cases[] = {{12, 3, 3, "only the first 3 of 12 pages are made"}, {3, 3, 3, ""}, {2, 3, 2, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.pages) + " pages, cap " + std::to_string(c.cap));
        fs::remove_all(dir);
        fs::create_directories(dir / "work");
        fs::create_directories(dir / "out");
        const fs::path pdf = dir / "doc.pdf";
        std::ofstream(pdf) << "%PDF-1.4\nFAKEPDF pages=" << c.pages << "\n";
        std::string cut;
        EXPECT_EQ(c.made,
                  docconvert::ToPages(pdf.string(), (dir / "work").string(), (dir / "out").string(), "p", &cut, c.cap));
        EXPECT_EQ(c.cut, cut);
        size_t files = 0;
        for (const auto& e : fs::directory_iterator(dir / "out")) {
            files++;
            EXPECT_EQ(e.path().extension(), ".png") << e.path();
        }
        EXPECT_EQ(size_t(c.made), files);
        for (int i = 1; i <= c.made; i++)
            EXPECT_TRUE(fs::exists(dir / "out" / ("p" + std::to_string(i) + ".png"))) << i;
        std::istringstream log(ReadFile(dir / "tools.log"));
        int runs = 0, sized = 0;
        for (std::string line; std::getline(log, line);) {
            runs += line.rfind("pdftoppm ", 0) == 0;
            sized += line.rfind("pdfinfo -f 1 -l " + std::to_string(std::min(c.pages, c.cap)) + " ", 0) == 0;
        }
        EXPECT_EQ(c.made, runs);
        EXPECT_EQ(1, sized) << ReadFile(dir / "tools.log");
    }
    fs::remove_all(dir);
}

// ---- the printer's shared block ----------------------------------------------

TEST_F(DocJobsTest, TheSharedBlockAtItsOffsetsAndUnderItsMutex)
{
    CVPrinterClient& c = VPrinterClient();  // initialised by the frame with the temp folder
    HANDLE map = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, VPRINTER_SHARE_NAME);
    ASSERT_NE(map, nullptr);
    auto* raw = static_cast<BYTE*>(MapViewOfFile(map, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_NE(raw, nullptr);
    EXPECT_STREQ(reinterpret_cast<char*>(raw), "TarnixVirtualPrinter");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(raw + 128)), temp);
    EXPECT_STREQ(reinterpret_cast<char*>(raw + 2176), "png");
    InstallPrinter(true);
    // The print goes to a companion that never finishes: the state stays 1.
    fs::remove(home / "velmora-printpages");
    fs::create_symlink("/bin/true", home / "velmora-printpages");
    EXPECT_TRUE(c.PrintFile(nullptr, Doc("minutes.txt", "a.b.doc").c_str()));
    EXPECT_STREQ(reinterpret_cast<char*>(raw + 1152), "a.b");
    DWORD v = 0;
    memcpy(&v, raw + 2192, 4);
    EXPECT_EQ(v, 1u);
    EXPECT_EQ(c.IsPrinting(), 1u);
    // The printer side writes three pages.
    v = 3;
    memcpy(raw + 2188, &v, 4);
    memcpy(raw + 2192, &v, 4);
    char bufs[3][260];
    char* out[3] = {bufs[0], bufs[1], bufs[2]};
    EXPECT_EQ(c.GetPageCount(), 3u);
    c.GetPageFiles(out);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(std::string(out[i]), temp + "\\a.b" + std::to_string(i + 1) + ".png");
    EXPECT_EQ(VPrinterBaseName("nofolder.txt"), "nofolder");
    EXPECT_EQ(VPrinterBaseName("C:\\x.y\\noext"), "noext");
    // Another process holds the mutex and dies holding it: the block is
    // still read.
    ChildProcess holder;
    ASSERT_TRUE(holder.Start((fs::path(VELMORA_TEST_BIN_DIR) / "kernel_ipc_helper").string(),
                             {"lock", VPRINTER_SHARE_NAME "Mutex"}));
    ASSERT_EQ(holder.WaitLine("locked"), "locked");
    holder.Kill();
    holder.Finish();
    EXPECT_EQ(c.IsPrinting(), 3u);
    UnmapViewOfFile(raw);
    CloseHandle(map);
    // A default printer name of 300 characters asks for 301.
    const std::string longName(300, 'p');
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Print", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, "Default Printer", 0, REG_SZ, reinterpret_cast<const BYTE*>(longName.c_str()), 301);
    RegCloseKey(key);
    char name[256];
    int size = sizeof name;
    BOOL ok = FALSE;
    EXPECT_FALSE(GetDefaultPrinterName(name, &size, &ok));
    EXPECT_EQ(size, 301);
    EXPECT_FALSE(ok);
    InstallPrinter(false);
}

}  // namespace

namespace {

// The real converter over the stand-in LibreOffice and pdftoppm.
TEST_F(DocJobsTest, TheConverterProgramKeepsItsContract)
{
    const struct {
        const char* doc;
        const char* mode;
        const char* soffice;
        DWORD result;
        std::vector<std::string> out;
        const char* text = nullptr;   // the document's content (UTF-8), else a fixture
        bool inCodePage = false;      // ... written in the code page
        const char* given = nullptr;  // what LibreOffice must be given
    } cases[] = {
        {"deck.ppt", "0", "", 1, {"temp_ppt/vpage_1.png", "temp_ppt/vpage_2.png", "temp_ppt/vpage_3.png"}},
        // Text goes to LibreOffice as UTF-8 text, from the code page too;
        // RTF as it is.
        {"minutes.txt", "0", "", 1, {"temp_ppt/vpage_1.png"}, "会议记录\n", true, "\xEF\xBB\xBF会议记录\n"},
        {"m.txt", "1", "", 1, {"temp_ppt.htm", "temp_ppt.files/temp_ppt_html_1.png"}, "会议\n", false, "会议\n"},
        {"letter.rtf", "0", "", 1, {"temp_ppt/vpage_1.png"}, "{\\rtf1 \xBB\xE1}", false, "{\\rtf1 \xBB\xE1}"},
        {"note.pdf", "0", "fail", 1, {"temp_ppt/vpage_1.png"}},  // a PDF needs no LibreOffice
        // The page refers to its picture inside the files folder, by an ASCII
        // name whatever the document is called.
        {"q3 report.v2.doc", "1", "", 1, {"temp_ppt.htm", "temp_ppt.files/temp_ppt_html_1.png"}},
        // A presentation's web page shows its slides as pictures.
        {"deck.ppt", "1", "", 1, {"temp_ppt.htm", "temp_ppt.files/slide1.png", "temp_ppt.files/slide3.png"}},
        {"note.pdf", "1", "fail", 1, {"temp_ppt.htm", "temp_ppt.files/slide1.png"}},
        {"deck.ppt", "0", "fail", 0, {}},
        {"report.doc", "1", "fail", 0, {}},
    };
    setenv("FAKE_SOURCE_COPY", (home / "given").c_str(), 1);
    for (const auto& c : cases) {
        DeleteDirectory(temp.c_str(), TRUE);
        fs::create_directories(Temp() + "/temp_ppt");
        // A cancelled run's work folder, holding a link out of the folder.
        fs::create_directories(Temp() + "/temp_ppt.work/profile");
        fs::create_directory_symlink(home / "docs", Temp() + "/temp_ppt.work/out");
        setenv("FAKE_SOFFICE", c.soffice, 1);
        const std::string doc = Doc(strstr(c.doc, ".pdf") ? "note.pdf" : "minutes.txt", c.doc);
        if (c.text)
            std::ofstream(doc, std::ios::binary) << (c.inCodePage ? velmora::Utf8ToAcp(c.text) : std::string(c.text));
        fs::remove(home / "given");
        HANDLE map = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4, "ConvertContract");
        auto* v = static_cast<DWORD*>(MapViewOfFile(map, FILE_MAP_ALL_ACCESS, 0, 0, 4));
        *v = 7;
        std::string line = "\"" + (fs::path(VELMORA_BIN_DIR) / "VelmoraConvert").string() + "\" \"." +
                           GetFileExt(c.doc) + "\" \"" + doc + "\" \"" + temp + "\\temp_ppt.htm\" ConvertContract " +
                           c.mode;
        PROCESS_INFORMATION pi = {};
        ASSERT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi));
        EXPECT_EQ(WaitForSingleObject(pi.hProcess, 30000), WAIT_OBJECT_0);
        CloseHandle(pi.hProcess);
        EXPECT_EQ(*v, c.result) << c.doc << " " << c.soffice;
        for (const std::string& f : c.out)
            EXPECT_TRUE(fs::exists(Temp() + "/" + f)) << f;
        if (c.result && !strcmp(c.mode, "1")) {
            EXPECT_NE(ReadFile(Temp() + "/temp_ppt.htm").find("src=\"" + c.out[1] + "\""), std::string::npos)
                << ReadFile(Temp() + "/temp_ppt.htm");
        }
        // Its work folder is gone, the earlier one's too, and nothing the
        // link pointed to was touched.
        EXPECT_FALSE(fs::exists(fs::symlink_status(Temp() + "/temp_ppt.work"))) << c.doc;
        EXPECT_TRUE(fs::exists(doc)) << doc;
        // Where the code page is UTF-8 itself, the text in the code page is
        // valid UTF-8 and goes as it is.
        if (c.given) {
            EXPECT_EQ(ReadFile(home / "given"), c.inCodePage && GetACP() == CP_UTF8 ? std::string(c.text) : std::string(c.given))
                << c.doc;
        }
        UnmapViewOfFile(v);
        CloseHandle(map);
    }
    const std::string tools = ReadFile(home / "tools.log");
    EXPECT_NE(tools.find("soffice --headless --norestore --nolockcheck -env:UserInstallation=file://"),
              std::string::npos)
        << tools;
    EXPECT_NE(tools.find("--convert-to html"), std::string::npos);
}

// LibreOffice hanging: the converter and the printer side end it, with what
// it started, and report a failure.
TEST_F(DocJobsTest, AToolThatHangsIsEndedWithWhatItStarted)
{
    setenv("FAKE_SOFFICE", "hang", 1);
    setenv("FAKE_HANG_PID", (home / "hang.pid").c_str(), 1);
    setenv("VELMORA_TOOL_TIMEOUT", "1", 1);
    auto hungChildGone = [&] {
        const pid_t pid = atoi(ReadFile(home / "hang.pid").c_str());
        if (pid <= 0)
            return false;
        // Gone, or a zombie waiting for whoever adopted it.
        const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
        const size_t paren = stat.rfind(')');
        return stat.empty() || (paren != std::string::npos && stat.compare(paren + 1, 3, " Z ") == 0);
    };
    // The converter, started as the whiteboard starts it.
    HANDLE map = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4, "ConvertHang");
    auto* v = static_cast<DWORD*>(MapViewOfFile(map, FILE_MAP_ALL_ACCESS, 0, 0, 4));
    *v = 7;
    fs::create_directories(Temp() + "/temp_ppt");
    std::string line = "\"" + (fs::path(VELMORA_BIN_DIR) / "VelmoraConvert").string() + "\" \".doc\" \"" +
        Doc("minutes.txt", "a.doc") + "\" \"" + temp + "\\temp_ppt.htm\" ConvertHang 0";
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi));
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 60000), WAIT_OBJECT_0);
    CloseHandle(pi.hProcess);
    EXPECT_EQ(*v, 0u);
    EXPECT_TRUE(PumpUntil(hungChildGone)) << "the converter's tool runs on";
    UnmapViewOfFile(v);
    CloseHandle(map);
    // The printer side.
    fs::remove(home / "hang.pid");
    InstallPrinter(true);
    ASSERT_TRUE(frame->ShareFile(Doc("minutes.txt", "b.doc").c_str(), nullptr, FALSE));
    ASSERT_TRUE(PumpUntil([&] { return !frame->IsJobRunning(); }, 60000));
    EXPECT_EQ(frame->prompts, std::vector<std::string>{"CTRLS_MES49"});
    EXPECT_TRUE(PumpUntil(hungChildGone)) << "the printer side's tool runs on";
    InstallPrinter(false);
}

}  // namespace
