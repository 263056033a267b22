// Test hooks of the platform layer: the only place where tests reach past
// the Windows names (manual clock, injected input, pixels, desktop dumps).
// Each area of the layer keeps its hooks in its own section below.
#pragma once

#include "windows.h"

// ---- kernel: clock, program folder ----------------------------------------
#include <string>

// The manual clock: every tick count, wait timeout, Sleep and WaitFd then
// follows it instead of real time. It starts above 10 s, as a machine's
// uptime would. Install it before the threads under test start waiting.
void PlatformTest_UseManualClock(ULONGLONG startMs = 20000);
// Switches the ANSI code page (GetACP) for the process: 936, 950 or 65001;
// CP_ACP (0) returns to the installation's setting.
void PlatformTest_SetCodePage(UINT cp);
// The text AcpLiteral gives for utf8 in the code page in use, without keeping it.
std::string PlatformTest_AcpLiteralText(const char* utf8);
void PlatformTest_UseRealClock();
// Moves the manual clock forward and wakes the timed waits, Sleeps and
// WaitFds whose deadline has passed.
void PlatformTest_AdvanceClock(ULONGLONG ms);
// Sets the manual clock, e.g. just before GetTickCount wraps at 2^32.
void PlatformTest_SetClock(ULONGLONG nowMs);
ULONGLONG PlatformTest_ClockNow();
// Threads blocked right now in a timed wait (WaitFor*, Sleep, WaitFd with a
// finite timeout) on the manual clock.
int PlatformTest_TimedWaiters();
// Waits in real time, at most realTimeoutMs, until at least n threads block
// on the manual clock; TRUE when they do.
BOOL PlatformTest_WaitForTimedWaiters(int n, DWORD realTimeoutMs);
// Waits in real time, at most realTimeoutMs, until every thread that has
// blocked in a wait of this layer under the manual clock (WaitFor*, Sleep,
// WaitFd), the caller excepted, is blocked again: on objects not signalled,
// on the clock, or on sockets with nothing to read. What woke a thread (a
// signal, a clock step, data queued on its sockets before the call) has
// then been handled. TRUE when so. A thread CreateThread made under the
// manual clock counts from its start, before its first wait: one the
// machine has not run yet keeps this from returning TRUE.
// A thread that blocks anywhere else (a std::condition_variable, a raw
// read) after such a wait keeps this from returning TRUE.
BOOL PlatformTest_WaitForThreadsBlocked(DWORD realTimeoutMs);

// Ini files: how many times a file has been read and parsed in this
// process, and the settle time: a file whose last change is younger than
// that many seconds when read is read again on the next call, whatever its
// stamp (default 2; 0 trusts the stamp at once).
long PlatformTest_IniParses();
void PlatformTest_SetIniSettleSeconds(int seconds);

// Debugger and console output: while captured, OutputDebugString and the
// console (WriteConsole, WriteFile on the standard output handle) go to
// buffers instead of stderr/stdout; Take returns and clears a buffer.
void PlatformTest_CaptureOutput(BOOL capture);
std::string PlatformTest_TakeDebugOutput();
std::string PlatformTest_TakeConsoleOutput();

// ---- net: interface list ------------------------------------------------------
// Replaces the interfaces WSAIoctl(SIO_GET_INTERFACE_LIST) reports: n pairs
// of dotted address and mask texts (addrMask[2i], addrMask[2i+1]); NULL
// returns to the system's list.
void PlatformTest_SetInterfaces(const char* const* addrMask, int n);

// ---- gdi: bitmap digests and PNG dumps --------------------------------------
#include <string>
// Hex digest of a bitmap's size, depth and pixel values (row padding excluded).
std::string PlatformTest_BitmapDigest(HBITMAP bmp);
// Writes a bitmap, or the surface a DC draws on, as an opaque RGB PNG file.
BOOL PlatformTest_SaveBitmapPng(HBITMAP bmp, const char* path);
BOOL PlatformTest_SaveDcPng(HDC hdc, const char* path);

// ---- user/display: input injection, message loop, window pixels -------------
#include <vector>
// The screen backend: tests use the headless one (the first user/display
// hook called picks it unless a backend is already running). The SDL one
// needs an X server; false with the reason when it cannot start.
void PlatformTest_UseHeadlessDisplay();
BOOL PlatformTest_UseSdlDisplay(std::string* error);
std::string PlatformTest_DisplayName();
// Monitor layout in screen coordinates; the first is the primary one. A
// layout set here is kept by the SDL screen; none (count 0) returns to the
// default, which the SDL screen replaces with the size of its display.
void PlatformTest_SetMonitors(const RECT* monitors, int count);
// A headless screen spanning these displays (the first the primary, at
// (0, 0)) as the SDL screen spans a machine's displays: with no layout set,
// they become the monitors.
void PlatformTest_UseScreenOfDisplays(const RECT* displays, int count);

// Input at screen points, routed as real input (hooks, hit testing,
// capture, activation, double clicks). button: 0 left, 1 right, 2 middle.
void PlatformTest_MouseMove(int x, int y);
void PlatformTest_MouseDown(int x, int y, int button = 0);
void PlatformTest_MouseUp(int x, int y, int button = 0);
void PlatformTest_Click(int x, int y, int button = 0);
void PlatformTest_MouseWheel(int x, int y, int delta);
// The pointer leaves the screen for another program's window, as the SDL
// screen reports it when the pointer leaves its X window.
void PlatformTest_MouseLeavesScreen();
void PlatformTest_Key(UINT vk, BOOL down);
// Presses and releases the keys that type ASCII text (shift as needed).
void PlatformTest_TypeText(const char* text);
// Files (UTF-8 paths) dropped on the screen at (x, y), as the SDL screen
// reports a drop.
void PlatformTest_DropFiles(int x, int y, const std::vector<std::string>& utf8Paths);
// How many times MessageBeep was called in the process.
int PlatformTest_Beeps();
// Text from an input method (UTF-8, e.g. Chinese), converted to the ANSI
// code page: WM_CHAR to the focus window, one message per byte, as the
// screen delivers composed text.
void PlatformTest_TypeUtf8(const char* text);

// A program started with VELMORA_TEST_PORT=PATH answers a test in another
// process on a Unix socket at PATH: its visible windows with their
// rectangles and texts, and the items of a tree view or list box (the
// protocol is at the top of platform/user/testport.cpp). Input still comes
// through the screen.

// Runs the calling thread's message loop (Peek, Translate, Dispatch) until
// nothing is left: sent, posted, input, paint and due timers. A WM_QUIT met
// on the way stays queued. Returns the number of messages dispatched.
int PlatformTest_RunUntilIdle(int maxMessages = 100000);
// Advances the manual clock, then runs the loop until idle.
int PlatformTest_AdvanceAndRun(ULONGLONG ms);

// Pixels: a window's client pixel from its top-level surface, the composed
// desktop, and PNG dumps. Colours are RGB().
COLORREF PlatformTest_ClientPixel(HWND hwnd, int x, int y);
COLORREF PlatformTest_ScreenPixel(int x, int y);
// Whole window (frame included), rows top to bottom, 0x00RRGGBB.
BOOL PlatformTest_WindowPixels(HWND hwnd, std::vector<uint32_t>& pixels, int& width, int& height);
// withCursor draws the current cursor (SetCursor's, unless hidden) at the
// pointer, as a screenshot of a real screen shows it.
BOOL PlatformTest_DesktopPixels(std::vector<uint32_t>& pixels, int& width, int& height, BOOL withCursor = FALSE);
BOOL PlatformTest_SaveDesktopPng(const char* path, BOOL withCursor = FALSE);
BOOL PlatformTest_SaveWindowPng(HWND hwnd, const char* path);
// Composes, presents to the backend and reads back what it shows.
BOOL PlatformTest_PresentAndScreenshot(std::vector<uint32_t>& pixels, int& width, int& height);

// Message recording: every message a window procedure receives (sent or
// dispatched) for the given window, or for every window when hwnd is NULL.
struct PlatformTest_Msg {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};
void PlatformTest_RecordMessages(HWND hwnd, BOOL on);
std::vector<PlatformTest_Msg> PlatformTest_TakeMessages();

// Tray icon state recorded by Shell_NotifyIcon.
BOOL PlatformTest_TrayIcon(HWND hwnd, UINT id, UINT* callbackMessage, HICON* icon, std::string* tip);
// Tray icons become StatusNotifierItems on this D-Bus bus when a watcher is
// there, whatever the screen (NULL: the session bus, on a real screen only).
void PlatformTest_UseTrayBus(const char* address);

// ---- user: menus ------------------------------------------------------------
#include <functional>
// Called each time a popup menu's modal loop finds nothing to do, on the
// thread tracking the menu: a test injects clicks and keys from here (and
// must end the menu, e.g. with Escape). An empty function removes the hook.
void PlatformTest_SetMenuIdleHook(std::function<void()> hook);
// The window showing an open popup menu, NULL while it is closed.
HWND PlatformTest_MenuPopupWindow(HMENU menu);

// ---- media: virtual devices -------------------------------------------------
// Virtual sound devices replace the real ones (SDL2) for the whole process
// while installed: nIn capture and nOut playback devices named
// "Virtual Microphone 1".., "Virtual Speaker 1"... They run on the platform
// clock (a block completes when the clock passes its end), so under the
// manual clock each advance of 20 ms completes one 20 ms block. Each device
// has a mixer line with a volume (0..65535, 65535 at install, applied to its
// samples) and, for playback, a mute. Installing again resets everything.
#include <vector>
void PlatformTest_MediaUseVirtualDevices(int nIn, int nOut);
// Back to the real devices (SDL2); open virtual devices keep running.
void PlatformTest_MediaUseRealDevices();
// What DirectSoundPreferred reports (TRUE by default; installing virtual
// devices restores it): FALSE makes callers choose waveIn/waveOut.
void PlatformTest_MediaPreferDirectSound(BOOL prefer);

// What a virtual microphone hears (before its mixer volume). Signals are
// indexed by the device time since waveInStart.
void PlatformTest_MediaCaptureSilence(int inDev);
void PlatformTest_MediaCaptureTone(int inDev, double freqHz, double amplitude);
void PlatformTest_MediaCaptureNoise(int inDev, double rms, unsigned seed);
// Samples at `rate` (converted to the device rate by linear interpolation);
// loop repeats them, else silence follows.
void PlatformTest_MediaCaptureSamples(int inDev, const std::vector<short>& samples, int rate, bool loop);
// A WAV file (16-bit PCM, first channel used) or a raw file of 16-bit mono
// samples at rawRate. FALSE when it cannot be read.
BOOL PlatformTest_MediaCaptureFile(int inDev, const char* path, int rawRate, bool loop);

// The next block of virtual microphone inDev reports only `bytes` recorded.
void PlatformTest_MediaShortenNextBlock(int inDev, DWORD bytes);

// Feeds what playback device outDev plays into capture device inDev,
// delayMs later and scaled by gainDb, added to the microphone's own signal.
// gainDb <= -200 removes the loop.
void PlatformTest_MediaSetLoopback(int outDev, int inDev, int delayMs, double gainDb);

// Everything virtual speaker outDev has played (after its volume and mute),
// mono at the device rate; *firstMs gets the platform time of the first
// sample. clear empties the recording.
std::vector<short> PlatformTest_MediaPlayed(int outDev, bool clear, ULONGLONG* firstMs = nullptr);
// The rate of what virtual speaker outDev last played (0 before it played).
int PlatformTest_MediaPlayedRate(int outDev);

// Mixer lines of the virtual devices. isIn selects a capture device's line.
struct PlatformTestMixerLine {
  DWORD minimum = 0, maximum = 65535, steps = 65536;
  BOOL volumeDisabled = FALSE;
  BOOL hasMute = TRUE;          // playback lines only
  BOOL muxMatches = TRUE;       // capture: the multiplexer's item names the source
};
void PlatformTest_MediaSetMixerLine(bool isIn, int dev, const PlatformTestMixerLine& line);
DWORD PlatformTest_MediaGetLineVolume(bool isIn, int dev);
// Changes made here, as by another program, are announced to the windows of
// the mixers open on the device.
void PlatformTest_MediaSetLineVolume(bool isIn, int dev, DWORD volume);
void PlatformTest_MediaSetLineMute(int outDev, BOOL mute);
// Waits in real time, at most realTimeoutMs, until every open virtual device
// is blocked with nothing due at the current clock (its callbacks, and all
// they triggered on the device threads, have returned; a running DirectSound
// buffer's notifications have been answered by its owner's Lock ... Unlock),
// and every thread waiting under the manual clock is blocked again
// (PlatformTest_WaitForThreadsBlocked). TRUE when so.
BOOL PlatformTest_MediaSettle(DWORD realTimeoutMs);
// Advances the manual clock by ms in steps of stepMs, settling the virtual
// devices before and after each step. FALSE when they do not settle.
BOOL PlatformTest_MediaAdvance(ULONGLONG ms, ULONGLONG stepMs = 20);
// Virtual blocks handed back since install whose device time had passed
// while no buffer was queued (capture overruns, playback underruns).
int PlatformTest_MediaLostBlocks();

// ---- media: DirectDraw -------------------------------------------------------
// The display depth DirectDraw reports and gives its surfaces (16, 24 or 32;
// 32 as the headless screen by default), DirectDraw made unavailable
// (DirectDrawCreateEx fails), drivers without stretched blits, and the loss
// of every surface now (as at a display mode change).
void PlatformTest_DirectDrawSetDepth(int bits);
void PlatformTest_DirectDrawSetUnavailable(BOOL unavailable);
void PlatformTest_DirectDrawSetNoStretch(BOOL noStretch);
void PlatformTest_DirectDrawLoseSurfaces();

// ---- com: class doubles -------------------------------------------------------
// Puts a double in front of a class: CoCreateInstance of clsid calls create
// (which makes one object and queries it for riid) instead of the registered
// class, also when none is registered; create NULL removes the double.
void PlatformTest_ComSetClass(REFCLSID clsid, HRESULT (*create)(REFIID riid, void** ppv));

// ---- media: cameras ------------------------------------------------------------
// Virtual cameras replace the real ones (V4L2) for the whole process while
// installed; the video-input device list then holds exactly these, in order.
// A camera streams on the platform clock: at r frames per second (from the
// format's AvgTimePerFrame, 30 when 0) frame k completes k * 1000 / r ms
// (whole ms) after the run starts, so PlatformTest_MediaAdvance / PlatformTest_MediaSettle
// drive it like the virtual sound devices. Frames show a moving pattern with
// the frame number (1, 2, ...) in a row of 16 black/white blocks along the top.
// A process whose camera layer sits inside a product library (out of these
// hooks' reach) sets VELMORA_CAMERA=virtual[:WIDTHxHEIGHT][:numbered]
// instead: one virtual YUY2 camera, 640x480 unless a size is given, unless a
// hook installed cameras; its frames carry the blocks only with ":numbered".
#include <utility>
struct PlatformTestCameraFormat {
  DWORD fourcc = 0;                 // 0: RGB, rows bottom-up
  WORD bits = 24;
  LONG width = 320, height = 240;   // the size listed; the minimum of a range
  LONG maxWidth = 0, maxHeight = 0; // > 0: a range up to this size in steps of granX, granY
  int granX = 0, granY = 0;
};
struct PlatformTestCrossbar {
  std::vector<LONG> inputs;                      // physical types (>= 0x1000: audio pins)
  std::vector<LONG> outputs = {12};              // output 0 feeds the next filter downstream
  std::vector<LONG> inputRelated, outputRelated; // related pin index per pin; missing = -1
  std::vector<std::pair<LONG, LONG>> refused;    // (output, input) routes CanRoute refuses
};
// Output fromOutput of crossbar fromXbar feeds input toInput of crossbar toXbar
// (toXbar -1: the camera's analog input).
struct PlatformTestCrossbarLink {
  int fromXbar, fromOutput, toXbar, toInput;
};
struct PlatformTestProcAmp {
  BOOL present = FALSE;
  LONG min = 0, max = 255, step = 1, def = 128;
  BOOL hasAuto = TRUE;
};
struct PlatformTestCamera {
  std::string name = "Virtual Camera";  // "": no readable FriendlyName
  std::vector<PlatformTestCameraFormat> formats = {{0x32595559 /* YUY2 */, 16, 640, 480}};
  int capsSize = 128;                   // capability structure size reported
  std::vector<std::pair<LONG, LONG>> refusedSizes;  // SetFormat answers S_FALSE and keeps its format
  BOOL previewPin = FALSE;              // a preview pin besides the capture pin
  std::vector<PlatformTestCrossbar> crossbars;   // crossbar 0 feeds the camera
  std::vector<PlatformTestCrossbarLink> links;   // empty: crossbar k+1 output 0 feeds crossbar k input 0
  PlatformTestProcAmp procAmp[10];      // by VideoProcAmp property
  BOOL analogDecoder = FALSE;
  LONG acceptedStandards = 0;           // put_TVFormat accepts these bits
  LONG standard = 0;                    // current standard
  BOOL dv = FALSE;                      // DV camcorder: 720x576 dvsd frames
  BOOL videoPort = FALSE;               // capture and video-port pins; SetFormat answers S_FALSE
  BOOL failRun = FALSE, failConnect = FALSE;
  int vanishAfter = 0;                  // > 0: the device is gone after this many frames
  BOOL stillPicture = FALSE;            // every frame shows frame 1's picture (no drawing per frame)
  BOOL numbered = TRUE;                 // the frame number's blocks along the top
  // > 0: timing marks. The frames due in the first 200 ms of each multiple of
  // this many ms of the platform clock are white, and the time each such run
  // starts (its first frame's) is appended to flashLog.
  int flashEveryMs = 0;
  std::string flashLog;
};
void PlatformTest_CameraUseVirtual(const std::vector<PlatformTestCamera>& cameras);
void PlatformTest_CameraUseReal();
// Calls the virtual devices saw, in order ("Route x=0 out=0 in=1",
// "TVFormat 0x4 ok", "SetFormat I420 12 320x240 ok", "Bind Name"); take clears.
std::vector<std::string> PlatformTest_CameraTakeCalls();
// The frame number carried by a picture of the pattern, -1 when unreadable.
// fourcc 0 is RGB (bottom-up rows, 24 or 32 bits); else I420, IYUV, YV12,
// YUY2, UYVY.
int PlatformTest_CameraFrameNumber(const BYTE* frame, DWORD fourcc, int bits, int width, int height);
// The pattern frame n as 24-bit RGB, top row first (BGR byte order), and in
// a capture format (fourcc 0: RGB rows bottom-up; 'MJPG': a JPEG picture).
std::vector<BYTE> PlatformTest_CameraPattern(int n, int width, int height);
std::vector<BYTE> PlatformTest_CameraPatternAs(int n, DWORD fourcc, int bits, int width, int height);

// The V4L2 backend reaches its devices through this table; tests install a
// fake device. nodes lists the device paths to try ("/dev/video0", ...).
#include <poll.h>
#include <sys/types.h>
struct PlatformTestV4l2Ops {
  std::vector<std::string> (*nodes)();
  int (*open)(const char* path, int flags);
  int (*ioctl)(int fd, unsigned long request, void* arg);
  void* (*mmap)(void* addr, size_t length, int prot, int flags, int fd, off_t offset);
  int (*munmap)(void* addr, size_t length);
  int (*poll)(struct pollfd* fds, nfds_t nfds, int timeoutMs);
  int (*close)(int fd);
};
// nullptr: the system calls and /dev/video*.
void PlatformTest_V4l2UseOps(const PlatformTestV4l2Ops* ops);
