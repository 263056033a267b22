// Two clients, each the real main window in a process of its own on the
// headless screen, with the engine (libavengine.so) on virtual sound devices
// and the virtual camera, each on its own manual clock, against the
// conference double with the demo's open floor and the media pair that has
// an owner send only while somebody receives. A logs in, then B: B lists A,
// B's window for A shows A's camera pictures in order (PSNR through a frame
// sink), B's speaker plays A's microphone; A sends nothing before B
// receives, and when B leaves the media double tells A to stop. Again with
// TCP forced. The test process runs the doubles and steps both clients
// (tests/support/SteppedClient.h), 20 ms at a time.
#include "MainTestSupport.h"
#include "DlgChat.h"
#include "SteppedClient.h"
#include "StreamPacket.h"
#include "TestData.h"
#include "VideoRender.h"
#include "MediaServerDouble.h"
#include "ChildProcess.h"
#include "play/tapeplay.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <map>
#include <ctime>
#include <sstream>

namespace maintest {
namespace {

constexpr WORD kAlice = 8, kBob = 12;
constexpr int kW = 640, kH = 480;  // the device page's capture size
constexpr double kPsnrFloor = 30.0;
constexpr double kCorrelationFloor = 0.9;

std::vector<short> Speech()
{
    std::vector<int16_t> s = testdata::Pcm("signals/speech.pcm");
    return std::vector<short>(s.begin(), s.end());
}

// ---- a client process ----------------------------------------------------------------------

// B's frame sink on its view of A: the camera's frame number stamped in
// each picture, and its PSNR against the camera's own picture.
struct PsnrSink : IVideoFrameSink {
    std::mutex mu;
    int pictures = 0, unreadable = 0, backwards = 0, below = 0, last = 0;
    double minPsnr = 1e9;
    ULONGLONG firstAt = 0;  // the clock at the first picture
    void OnVideoFrame(int, int w, int h, BYTE* p, int len) override
    {
        if (!firstAt)
            firstAt = PlatformTest_ClockNow();
        int n = (w == kW && h == kH && len == w * h * 4) ? PlatformTest_CameraFrameNumber(p, 0, 32, w, h) : -1;
        double psnr = n > 0 ? Psnr(p, PlatformTest_CameraPattern(n, w, h), w, h) : 0;
        std::lock_guard<std::mutex> g(mu);
        ++pictures;
        if (n <= 0) {
            ++unreadable;
            return;
        }
        if (n <= last)
            ++backwards;
        last = n;
        minPsnr = std::min(minPsnr, psnr);
        if (psnr < kPsnrFloor)
            ++below;
    }
    // pic: 32-bit rows bottom-up; ref: 24-bit rows top-down; both BGR.
    static double Psnr(const BYTE* pic, const std::vector<BYTE>& ref, int w, int h)
    {
        if (ref.size() < size_t(w) * size_t(h) * 3)
            return 0;
        double se = 0;
        for (int y = 0; y < h; ++y) {
            const BYTE* s = pic + size_t(h - 1 - y) * size_t(w) * 4;
            const BYTE* r = ref.data() + size_t(y) * size_t(w) * 3;
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c) {
                    double d = double(s[x * 4 + c]) - double(r[x * 3 + c]);
                    se += d * d;
                }
        }
        double mse = se / (double(w) * h * 3);
        return mse <= 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
    }
    std::string Report()
    {
        std::lock_guard<std::mutex> g(mu);
        char line[160];
        snprintf(line, sizeof line, "pictures %d unreadable %d backwards %d below %d min %.2f", pictures, unreadable,
                 backwards, below, pictures > unreadable ? minPsnr : 0.0);
        return line;
    }
};

// The system pane's text (the real chat panel's), lines joined by " | ".
std::string SystemLines(GMnFrm* m)
{
    auto* chat = m->m_pChat ? dynamic_cast<CDlgChat*>(m->m_pChat->GetWnd()) : nullptr;
    if (!chat)
        return "";
    CString text;
    chat->m_sysPane.GetWindowText(text);
    std::string out;
    for (const char* c = text; *c; ++c)
        if (*c == '\n')
            out += " | ";
        else if (*c != '\r')
            out += *c;
    return out;
}

int RunClient(const std::string& user, const std::string& password, const std::string& home, WORD peer,
              const std::string& pcmOut, const std::string& lang)
{
    PlatformTest_UseHeadlessDisplay();
    PlatformTest_UseManualClock();
    PlatformTest_CaptureOutput(TRUE);
    PlatformTest_MediaUseVirtualDevices(1, 1);
    // A steady tone for the starters' benchmark: its first sound at B is
    // the first sound A sent, wherever in the speech's pauses B came in.
    if (pcmOut.empty() && getenv("VELMORA_CLIENT_TONE"))
        PlatformTest_MediaCaptureTone(0, 440, 8000);
    else if (pcmOut.empty())
        PlatformTest_MediaCaptureSamples(0, Speech(), 16000, true);
    else
        PlatformTest_MediaCaptureSilence(0);
    // The engine's own copy of the camera layer takes its virtual camera
    // from the environment. B has none: every picture B shows is A's (both
    // virtual cameras would show the same pattern).
    // The starters' benchmark gives A another camera size.
    const char* size = getenv("VELMORA_CLIENT_CAMERA");
    if (peer)
        setenv("VELMORA_CAMERA", "none", 1);
    else
        setenv("VELMORA_CAMERA", size && *size ? size : "virtual:640x480:numbered", 1);
    setenv("VELMORA_HOME", home.c_str(), 1);
    ::SetCurrentDirectory(VELMORA_TEST_BIN_DIR);
    ResetAppGlobals();
    g_strAppDir = ProgramDrivePath();
    UseLanguageFile(fs::path(home) / "Lng" / lang);
    SetPromptBoxRunner([](const CString&, const CString&, int, int, CWnd*) { return IDOK; });
    if (int failed = LogInToRoom(user.c_str(), password.c_str()))
        return failed;
    GMnFrm* m = g_pMainFrm;
    if (!ShowMainFrame("Velmora"))
        return 5;
    PlatformTest_RunUntilIdle();
    printf("ready\n");
    fflush(stdout);

    PsnrSink sink;
    IVideoRemote* view = nullptr;
    bool stepped = true;
    steppedclient::Serve([&](const std::string& line) -> std::string {
        std::istringstream in(line);
        std::string cmd;
        in >> cmd;
        if (cmd == "step") {
            stepped = PlatformTest_MediaAdvance(20, 20);
            PlatformTest_RunUntilIdle();
            // B's view of A once its window receives it (the window's own
            // recording, which is off, clears the sink: set it each step).
            WORD shown = peer ? peer : WORD(m->m_pConfInfo ? m->m_pConfInfo->wUserID : 0);
            if (m->m_pMainMediaCtrl && (view = m->m_pMainMediaCtrl->GetVideoRemote(shown)))
                view->SetFrameSink(7, &sink);
            return stepped ? "ok" : "";
        }
        if (cmd == "media")  // the transport is ready
            return m->m_bMediaConnected ? "yes" : "no";
        if (cmd == "lists") {
            WORD id = 0;
            in >> id;
            return m->m_pUserListDlg && m->m_pUserListDlg->FindUser(id) ? "yes" : "no";
        }
        if (cmd == "pictures")
            return sink.Report() + (view ? "" : " (no view)");
        if (cmd == "system")
            return SystemLines(m);
        if (cmd == "log") {  // the program's log since the last ask, lines joined by " | "
            std::string out = PlatformTest_TakeConsoleOutput() + PlatformTest_TakeDebugOutput();
            for (char& c : out)
                if (c == '\n')
                    c = '|';
            return out.empty() ? "-" : out;
        }
        if (cmd == "shot") {  // the desktop's pixels to a file: width, height, then 32-bit pixels
            std::string path;
            in >> path;
            std::vector<uint32_t> px;
            int w = 0, h = 0;
            if (!PlatformTest_DesktopPixels(px, w, h))
                return "no pixels";
            std::ofstream out(path, std::ios::binary);
            out.write(reinterpret_cast<const char*>(&w), sizeof w);
            out.write(reinterpret_cast<const char*>(&h), sizeof h);
            out.write(reinterpret_cast<const char*>(px.data()), std::streamsize(px.size() * 4));
            return out ? "ok" : "not written";
        }
        if (cmd == "times") {
            // For the starters' benchmark, on this client's clock: the
            // deferred start, the first picture of the peer, its first sound
            // at the speaker (0: none yet), and the process's CPU time (ms).
            static unsigned long start = 0;
            const std::string log = PlatformTest_TakeConsoleOutput() + PlatformTest_TakeDebugOutput();
            if (size_t at = log.find("MdaInit Begin "); !start && at != std::string::npos)
                start = strtoul(log.c_str() + at + 14, nullptr, 10);
            ULONGLONG firstMs = 0;
            const std::vector<short> heard = PlatformTest_MediaPlayed(0, false, &firstMs);
            const int rate = PlatformTest_MediaPlayedRate(0);
            ULONGLONG sound = 0;
            for (size_t i = 0; rate > 0 && i < heard.size() && !sound; i++)
                if (std::abs(int(heard[i])) > 300)
                    sound = firstMs + i * 1000 / size_t(rate);
            timespec cpu{};
            clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
            char out[160];
            std::lock_guard<std::mutex> g(sink.mu);
            snprintf(out, sizeof out, "start %lu picture %llu sound %llu now %llu cpu %.0f", start,
                     (unsigned long long)sink.firstAt, (unsigned long long)sound,
                     (unsigned long long)PlatformTest_ClockNow(), cpu.tv_sec * 1e3 + cpu.tv_nsec / 1e6);
            return out;
        }
        if (cmd == "record") {  // "record on" / "record off": the conference recording
            std::string what;
            in >> what;
            if (what == "on") {
                // The document in the main area: the screen recorder captures it.
                m->ShowDocumentArea();
                return m->StartRecordConf() ? "ok" : "not started";
            }
            m->StopRecordConf();
            return "ok";
        }
        if (cmd == "text") {
            std::string key;
            in >> key;
            return std::string(LoadLangText(key.c_str()));
        }
        return "?";
    });
    if (!stepped)
        return 7;
    if (view)
        view->SetFrameSink(7, nullptr);
    const std::vector<short> played = PlatformTest_MediaPlayed(0, false);
    const int rate = PlatformTest_MediaPlayedRate(0);
    // The windows are destroyed on their own thread: DestroyWindow refuses
    // another's, and the panels a frame never released would leak.
    veltest::HereWhileClockMoves([&] { EndClientWindows(); });
    if (!pcmOut.empty()) {
        // What the speaker played, at 16 kHz.
        if (rate != 16000 && rate != 48000)
            return 8;
        FILE* f = fopen(pcmOut.c_str(), "wb");
        if (!f)
            return 8;
        for (size_t i = 0; i < played.size(); i += size_t(rate / 16000))
            fwrite(&played[i], 2, 1, f);
        fclose(f);
    }
    return 0;
}

// ---- the test process ------------------------------------------------------------------------

// The normalised correlation of y over [start, start + len) (every step-th
// sample) with the looped speech x delayed by lag.
double Correlation(const std::vector<short>& x, const std::vector<short>& y, size_t start, size_t len, long lag,
                   size_t step)
{
    double sxy = 0, sxx = 0, syy = 0;
    const long n = long(x.size());
    for (size_t i = start; i < start + len; i += step) {
        double v = x[size_t(((long(i) - lag) % n + n) % n)];
        sxy += v * y[i];
        sxx += v * v;
        syy += double(y[i]) * y[i];
    }
    return (sxx > 0 && syy > 0) ? sxy / std::sqrt(sxx * syy) : 0;
}

// The best correlation over every delay of the loop: coarse first, then
// sample by sample around the best coarse delay.
double BestCorrelation(const std::vector<short>& x, const std::vector<short>& y, size_t start, size_t len)
{
    long best = 0;
    double r = -1;
    for (long lag = 0; lag < long(x.size()); lag += 4)
        if (double c = Correlation(x, y, start, len, lag, 8); c > r) {
            r = c;
            best = lag;
        }
    r = -1;
    for (long lag = best - 8; lag <= best + 8; lag++)
        r = std::max(r, Correlation(x, y, start, len, lag, 2));
    return r;
}

// A replay plays in real time: a player starved on a loaded machine leaves a
// gap, after which the same speech comes later. Each quarter second of y is
// matched on its own, so that a gap spoils only the quarters it falls in;
// quarters that are mostly silence (pauses, gaps) are left out and the
// median of the others is returned (-1 when fewer than two remain).
// The correlations of y's quarter seconds with x from start (quiet ones
// left out), each at its best offset, sorted; a share of 0.5 picks the
// median. -1 with fewer than two.
double QuarterCorrelation(const std::vector<short>& x, const std::vector<short>& y, size_t start, int rate,
                          double share)
{
    const size_t window = size_t(rate) / 4;
    std::vector<double> found;
    for (size_t at = start; at + window <= y.size(); at += window) {
        double energy = 0;
        for (size_t i = at; i < at + window; i++)
            energy += double(y[i]) * y[i];
        if (std::sqrt(energy / double(window)) < 300)
            continue;
        found.push_back(BestCorrelation(x, y, at, window));
    }
    if (found.size() < 2)
        return -1;
    std::sort(found.begin(), found.end());
    return found[std::min(found.size() - 1, size_t(double(found.size()) * share))];
}
double MedianQuarterCorrelation(const std::vector<short>& x, const std::vector<short>& y, size_t start, int rate)
{
    return QuarterCorrelation(x, y, start, rate, 0.5);
}

// Both desktops' pixels (from "shot" files) side by side into a PNG.
bool SideBySide(const std::string& left, const std::string& right, const std::string& png)
{
    auto read = [](const std::string& path, int& w, int& h, std::vector<uint32_t>& px) {
        std::ifstream in(path, std::ios::binary);
        if (!in.read(reinterpret_cast<char*>(&w), sizeof w) || !in.read(reinterpret_cast<char*>(&h), sizeof h) ||
            w <= 0 || h <= 0 || w > 8192 || h > 8192)
            return false;
        px.resize(size_t(w) * size_t(h));
        return bool(in.read(reinterpret_cast<char*>(px.data()), std::streamsize(px.size() * 4)));
    };
    int lw = 0, lh = 0, rw = 0, rh = 0;
    std::vector<uint32_t> l, r;
    if (!read(left, lw, lh, l) || !read(right, rw, rh, r))
        return false;
    const int gap = 8, w = lw + gap + rw, h = std::max(lh, rh);
    std::vector<uint32_t> out(size_t(w) * size_t(h), 0x404040);
    for (int y = 0; y < lh; y++)
        std::copy_n(&l[size_t(y) * lw], lw, &out[size_t(y) * w]);
    for (int y = 0; y < rh; y++)
        std::copy_n(&r[size_t(y) * rw], rw, &out[size_t(y) * w + lw + gap]);
    for (uint32_t& p : out)
        p &= 0xFFFFFF;
    HBITMAP b = ::CreateBitmap(w, h, 1, 32, out.data());
    bool ok = PlatformTest_SaveBitmapPng(b, png.c_str());
    ::DeleteObject(b);
    return ok;
}

struct MediaCase {
    bool tcp;
    const char* lang;
};

class MediaSync : public ::testing::TestWithParam<MediaCase> {
protected:
    void SetUp() override
    {
        m_speech = Speech();  // fails here, naming the file, before any client starts
        for (auto [name, id, pw, type] :
             {std::tuple{"alice", kAlice, "Aurora-7421", 0}, std::tuple{"bob", kBob, "Borealis-3986", 1}}) {
            confdouble::Account a;
            a.name = name;
            a.digest = MD5String(pw);
            a.userId = id;
            a.userType = BYTE(type);
            m_server.AddAccount(a);
        }
        m_server.AddRoom(101, "Project Aurora", 20, 2);
        m_server.SetFloorOpen(true);  // the demo's policy: the floor and the cameras to whoever arrives
        ASSERT_TRUE(m_media.Start(m_server.ConfInfo().GwAVPwd));
        m_media.control.SetSendWhileReceived(true);
        m_server.ConfInfo().OrvAVSrvPort = m_media.control.Port();
        ASSERT_NE(0, m_server.Start());
        for (const char* who : {"a", "b"}) {
            fs::path home = fs::path(::testing::TempDir()) / ("mediasync_" + std::to_string(getpid()) + "_" + who);
            fs::remove_all(home);
            fs::create_directories(home / "Lng");
            const std::string lang = GetParam().lang;
            fs::copy_file(fs::path(VELMORA_SOURCE_DIR) / "resources" / "Lng" / lang, home / "Lng" / lang);
            std::ofstream(home / "Velmora.ini")
                << "[ClientInfo]\nLanguage=" << (lang == "English.ini" ? "English" : "Simplified Chinese")
                << "\nclientversion=1.0.0.1\nport=" << m_server.Port() << "\nClientTitle=Velmora\nrecordpath="
                << (home / "records").string() << "\n[VideoCFG]\nModeTCP="
                << (GetParam().tcp ? 1 : 0) << "\n"
                // The size the virtual camera gives (640 x 480, entry 3 of
                // the device page's sizes: no fallback waits on the clock),
                // H.264 at 1024 kbit/s, and no sound processing: what B gets
                // is measured against what A sent.
                << "[VideoDevice_1]\nVideoSize=3\nVideoCodec=2\nLevelRate=8\n"
                << "[AudioCFG]\nVAD=0\nAutoVolume=0\nAEC=0\nANS=0\nAGC=0\n";
            m_homes.push_back(home);
        }
        m_pcm = (m_homes[1] / "speaker.pcm").string();
    }
    void TearDown() override
    {
        m_server.Stop();
        for (const fs::path& h : m_homes)
            fs::remove_all(h);
    }
    // Steps A (and B when it runs) until pred holds, at most n steps. What A
    // sent in a step has passed the doubles before B takes its step.
    template <class F> bool StepUntil(SteppedClient& a, SteppedClient* b, int n, F pred)
    {
        for (int i = 0; i < n; i++) {
            if (pred())
                return true;
            if (a.Ask("step") != "ok\n")
                return false;
            if (b) {
                if (!m_media.stream.WaitQuiet() || !m_media.control.WaitQuiet() || b->Ask("step") != "ok\n")
                    return false;
            }
        }
        return pred();
    }
    // The one record file in the folder: its streams hold A's video (frame
    // starts in order of A's frame counter), the sound B heard, B's layout
    // and the screen of B's main area; the record player plays it to its end.
    void CheckRecordAndReplay(const fs::path& folder)
    {
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(folder))
            if (e.path().extension() == ".zelv")
                files.push_back(e.path());
        ASSERT_EQ(1u, files.size()) << folder;
        const std::string path = files[0].string();
        struct Seen {
            std::mutex mu;
            std::map<WORD, int> records;
            int frameStarts = 0, fromOthers = 0, layouts = 0, backwards = 0;
            int lastFrame = -1;
            DWORD lastTime = 0;
            bool ended = false;
            std::condition_variable cv;
        } seen;
        HRECREADER r = OrvRecRdr_Open(
            path.c_str(),
            [](DWORD_PTR user, WORD id, DWORD flags, BYTE* data, DWORD len, DWORD time) -> int {
                auto& s = *reinterpret_cast<Seen*>(user);
                std::lock_guard<std::mutex> g(s.mu);
                if (id == 0) {
                    s.ended = true;
                    s.cv.notify_all();
                    return 1;
                }
                s.records[id]++;
                s.lastTime = time;
                if (id == 6 && len == 60)
                    s.layouts++;
                if (id == 3 && len > ST_MEDIA_HEAD_SIZE) {
                    if (StreamPacketMediaID(data) / 4 != kAlice / 4)
                        s.fromOthers++;
                    else if (flags) {
                        // A frame's first piece: the sender's 6-bit frame number moves on.
                        const int counter = data[4] & 0x3F;
                        if (s.lastFrame >= 0 && ((counter - s.lastFrame + 64) % 64 == 0 ||
                                                 (counter - s.lastFrame + 64) % 64 > 32))
                            s.backwards++;
                        s.lastFrame = counter;
                        s.frameStarts++;
                    }
                }
                return 1;
            },
            reinterpret_cast<DWORD_PTR>(&seen));
        ASSERT_NE(nullptr, r) << path;
        DWORD duration = 0;
        OrvRecRdr_GetDuration(r, &duration);
        EXPECT_GE(duration, 4000u);
        EXPECT_LE(duration, 6000u);
        ASSERT_TRUE(OrvRecRdr_Play(r));
        {
            std::unique_lock<std::mutex> g(seen.mu);
            EXPECT_TRUE(seen.cv.wait_for(g, std::chrono::seconds(60), [&] { return seen.ended; }));
        }
        OrvRecRdr_Close(r);
        // 15 pictures a second for five seconds, each one frame on.
        EXPECT_GE(seen.frameStarts, 50);
        EXPECT_EQ(0, seen.backwards);
        EXPECT_EQ(0, seen.fromOthers);
        // The sound B heard, 80-byte blocks of 20 ms.
        EXPECT_GE(seen.records[2], 200);
        EXPECT_GE(seen.layouts, 1);
        // The main area's screen: at least its first full picture (later
        // captures send only what changed).
        EXPECT_GE(seen.records[5], 1);
        EXPECT_EQ(duration, seen.lastTime);

        const std::string shot = (folder / "player.png").string(), sound = (folder / "player.pcm").string();
        setenv("VELMORA_SHOT", shot.c_str(), 1);
        setenv("VELMORA_PLAYED_SOUND", sound.c_str(), 1);
        setenv("VELMORA_PLAYED_FRAMES", "1", 1);
        ChildProcess player;
        ASSERT_TRUE(player.Start(VELMORA_BIN_DIR "/reelview", {path}));
        const std::string line = player.WaitLine("played to "), soundLine = player.WaitLine("sound at "),
                          framesLine = player.WaitLine("pictures ");
        unsetenv("VELMORA_SHOT");
        unsetenv("VELMORA_PLAYED_SOUND");
        unsetenv("VELMORA_PLAYED_FRAMES");
        EXPECT_EQ("played to " + std::to_string(duration) + " ms of " + std::to_string(duration) + "; picture saved to " +
                      shot,
                  line)
            << player.Output();
        EXPECT_EQ(0, player.Finish());
        // The player showed A's camera frame after frame: every picture's
        // number read, none going back; the frames before the record's
        // first key frame cannot be shown. (The unattended player runs on
        // a clock stepped once it has done what a step brought: on a busy
        // machine it takes longer, where in real time its decoder, behind,
        // dropped pictures: 15 to 41 of 75 at load 40.)
        int pictures = 0, read = 0, back = -1, last = 0;
        ASSERT_EQ(4, sscanf(framesLine.c_str(), "pictures %d read %d backwards %d last %d", &pictures, &read, &back, &last))
            << player.Output();
        printf("replay: %d frames recorded, %s\n", seen.frameStarts, framesLine.c_str());
        EXPECT_GE(pictures, seen.frameStarts * 2 / 3) << framesLine;
        EXPECT_EQ(pictures, read) << framesLine;
        EXPECT_EQ(0, back) << framesLine;
        // The player's speaker played the sound B heard: A's speech.
        int rate = 0;
        ASSERT_EQ(1, sscanf(soundLine.c_str(), "sound at %d Hz", &rate)) << player.Output();
        ASSERT_EQ(16000, rate);
        std::vector<short> replayed;
        if (FILE* f = fopen(sound.c_str(), "rb")) {
            short buf[4096];
            size_t got;
            while ((got = fread(buf, 2, 4096, f)) > 0)
                replayed.insert(replayed.end(), buf, buf + got);
            fclose(f);
        }
        const size_t len = 16000 * 3, start = 16000 / 2;
        ASSERT_GE(replayed.size(), start + len) << soundLine;
        const double c = MedianQuarterCorrelation(m_speech, replayed, start, 16000);
        printf("replay: correlation %.3f (median of its quarter seconds; upper quartile %.3f)\n", c,
               QuarterCorrelation(m_speech, replayed, start, 16000, 0.75));
        // What B heard reaches about 0.91; its record decoded again cannot
        // do better, and a quarter second matched alone scatters around that.
        // The player's speaker never runs dry on its stepped clock (in real
        // time a busy machine left gaps that broke the quarters they fell
        // in: the median fell to 0.53 at load 40).
        EXPECT_GE(c, 0.85);
        if (const char* dir = getenv("VELMORA_MEDIA_SHOTS"); dir && *dir)
            fs::copy_file(shot, fs::path(dir) / "replay_udp_en.png", fs::copy_options::overwrite_existing);
    }
    int VideoFromAlice() { return m_media.stream.PacketsFrom(kAlice, ST_PACKET_VIDEO); }
    int AudioFromAlice() { return m_media.stream.PacketsFrom(kAlice, ST_PACKET_AUDIO); }

    std::vector<short> m_speech;
    confdouble::ConfServerDouble m_server;
    mediadouble::MediaServers m_media;
    std::vector<fs::path> m_homes;
    std::string m_pcm;
};

TEST_P(MediaSync, BSeesAndHearsAOnlyWhileItReceives)
{
    SteppedClient a, b;
    const std::string lang = GetParam().lang;
    ASSERT_TRUE(a.Start({"--client", "alice", "Aurora-7421", m_homes[0].string(), "0", "-", lang}));
    ASSERT_EQ("ready\n", a.Read());
    // A alone: logged in to the media server with its transport ready, its
    // camera on, and nobody receiving: nothing goes out.
    ASSERT_TRUE(StepUntil(a, nullptr, 500, [&] { return a.Ask("media") == "yes\n"; })) << a.Ask("system");
    for (int i = 0; i < 50; i++)
        ASSERT_EQ("ok\n", a.Ask("step"));
    m_media.stream.WaitQuiet();
    EXPECT_EQ(0, VideoFromAlice());
    EXPECT_EQ(0, AudioFromAlice());

    ASSERT_TRUE(
        b.Start({"--client", "bob", "Borealis-3986", m_homes[1].string(), std::to_string(kAlice), m_pcm, lang}));
    ASSERT_EQ("ready\n", b.Read());
    EXPECT_TRUE(StepUntil(a, &b, 100, [&] { return b.Ask("lists 8") == "yes\n"; }));
    // B's transport ready, then A's floor and camera reach it: it receives,
    // the double tells A to send, A's pictures show in B's window.
    ASSERT_TRUE(StepUntil(a, &b, 1000, [&] {
        std::string r = b.Ask("pictures");
        int pictures = 0;
        return sscanf(r.c_str(), "pictures %d", &pictures) == 1 && pictures >= 60;
    })) << b.Ask("pictures") << "\nA's preview: " << a.Ask("pictures") << "\nvideo packets from A " << VideoFromAlice() << ", audio " << AudioFromAlice()
        << ", forwarded " << m_media.stream.ForwardedPackets().size() << "\nB: " << b.Ask("system")
        << "\nA: " << a.Ask("system") << "\nA's log: " << a.Ask("log") << "\nB's log: " << b.Ask("log");
    EXPECT_GT(VideoFromAlice(), 0);
    EXPECT_GT(AudioFromAlice(), 0);
    // TCP forced: A's media go through its control link, relayed.
    if (GetParam().tcp)
        EXPECT_GT(m_media.stream.RelayedPacketsFrom(kAlice), 0);
    else
        EXPECT_EQ(0, m_media.stream.RelayedPacketsFrom(kAlice));
    // Four more seconds of sound.
    StepUntil(a, &b, 200, [] { return false; });
    const std::string pictures = b.Ask("pictures");
    int n = 0, unreadable = -1, backwards = -1, below = -1;
    double minPsnr = 0;
    ASSERT_EQ(5, sscanf(pictures.c_str(), "pictures %d unreadable %d backwards %d below %d min %lf", &n, &unreadable,
                        &backwards, &below, &minPsnr))
        << pictures;
    EXPECT_EQ(0, unreadable) << pictures;
    EXPECT_EQ(0, backwards) << pictures;
    EXPECT_EQ(0, below) << pictures;
    EXPECT_GE(minPsnr, kPsnrFloor) << pictures;

    // B records five seconds of A's camera and sound; a third process, the
    // record player, replays the file to its end.
    if (!GetParam().tcp && std::string(lang) == "English.ini") {
        ASSERT_EQ("ok\n", b.Ask("record on"));
        StepUntil(a, &b, 250, [] { return false; });
        ASSERT_EQ("ok\n", b.Ask("record off"));
        CheckRecordAndReplay(m_homes[1] / "records");
    }

    // The two desktops side by side, kept when VELMORA_MEDIA_SHOTS names a folder.
    if (const char* dir = getenv("VELMORA_MEDIA_SHOTS"); dir && *dir) {
        const std::string tag = std::string(GetParam().tcp ? "tcp" : "udp") + "_" +
            (std::string(lang) == "English.ini" ? "en" : "zh");
        const std::string left = (m_homes[0] / "shot").string(), right = (m_homes[1] / "shot").string();
        ASSERT_EQ("ok\n", a.Ask("shot " + left));
        ASSERT_EQ("ok\n", b.Ask("shot " + right));
        EXPECT_TRUE(SideBySide(left, right, std::string(dir) + "/two_clients_" + tag + ".png"));
    }

    // B leaves: the double tells A to stop sending, and A stops.
    const std::string stopped = a.Ask("text CTRLS_STOPSENDV");
    EXPECT_EQ(0, b.Finish());
    ASSERT_TRUE(StepUntil(a, nullptr, 200, [&] {
        return a.Ask("system").find(stopped.substr(0, stopped.size() - 1)) != std::string::npos;
    })) << a.Ask("system");
    for (int i = 0; i < 10; i++)
        ASSERT_EQ("ok\n", a.Ask("step"));
    m_media.stream.WaitQuiet();
    const int sent = VideoFromAlice();
    for (int i = 0; i < 50; i++)
        ASSERT_EQ("ok\n", a.Ask("step"));
    m_media.stream.WaitQuiet();
    EXPECT_EQ(sent, VideoFromAlice());
    EXPECT_EQ(0, a.Finish());

    // B's speaker played A's microphone.
    std::vector<short> played;
    if (FILE* f = fopen(m_pcm.c_str(), "rb")) {
        short buf[4096];
        size_t got;
        while ((got = fread(buf, 2, 4096, f)) > 0)
            played.insert(played.end(), buf, buf + got);
        fclose(f);
    }
    ASSERT_GT(played.size(), size_t(16000 * 4)) << m_pcm;
    const size_t len = 16000 * 3, start = played.size() - len - 16000 / 2;
    const double r = BestCorrelation(m_speech, played, start, len);
    printf("%s %s: correlation %.3f\n", GetParam().tcp ? "tcp" : "udp", GetParam().lang, r);
    EXPECT_GE(r, kCorrelationFloor);
}

INSTANTIATE_TEST_SUITE_P(Transport, MediaSync,
                         ::testing::Values(MediaCase{false, "English.ini"}, MediaCase{true, "English.ini"},
                                           MediaCase{false, "SimplifiedChinese.ini"}),
                         [](const auto& info) {
                             return std::string(info.param.tcp ? "ForcedTcp" : "Udp") +
                                 (std::string(info.param.lang) == "English.ini" ? "" : "Chinese");
                         });

}  // namespace
}  // namespace maintest

int main(int argc, char** argv)
{
    if (argc >= 8 && strcmp(argv[1], "--client") == 0)
        return maintest::RunClient(argv[2], argv[3], argv[4], WORD(atoi(argv[5])),
                                   strcmp(argv[6], "-") == 0 ? "" : argv[6], argv[7]);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
