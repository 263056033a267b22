#include "DlgChat.h"
#include "SkinDialog.h"

#include "AppGlobals.h"
#include "ConfSession.h"
#include "DebugLog.h"
#include "RoomHost.h"
#include "RoomResources.h"
#include "SkinScrollBarFrame.h"
#include "platform_internal.h"
#include "richedit.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

namespace {

const COLORREF kHeaderColour = RGB(29, 135, 177);
const COLORREF kPaneBack = RGB(224, 245, 254);

// The colour a line's text is shown in: the sender's, unless a reader could
// take it for the headers' (each channel within 48 of theirs), then black.
COLORREF TextColour(COLORREF colour) {
  colour &= 0x00FFFFFF;  // an RGB value, whatever else the record's top byte says
  auto near = [](int a, int b) { return std::abs(a - b) <= 48; };
  if (near(GetRValue(colour), GetRValue(kHeaderColour)) && near(GetGValue(colour), GetGValue(kHeaderColour)) &&
      near(GetBValue(colour), GetBValue(kHeaderColour)))
    return RGB(0, 0, 0);
  return colour;
}

// Lines come in bursts: the text of a second is made once.
const char* NowText() {
  thread_local time_t last = -1;
  thread_local char buf[32];
  time_t t = time(nullptr);
  if (t != last) {
    struct tm local = {};
    localtime_r(&t, &local);
    strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
    last = t;
  }
  return buf;
}

void DebugLog(const char* format, int value) {
  char line[64];
  snprintf(line, sizeof line, velmora::AcpLiteral(format), value);  // the format is UTF-8 source text
  ::OutputDebugStringA(line);
}

}  // namespace

BEGIN_MESSAGE_MAP(CDlgChat, CDialog)
ON_WM_SIZE()
ON_WM_ERASEBKGND()
ON_WM_TIMER()
ON_COMMAND(IDC_CHAT_SEND, OnSend)
ON_COMMAND(IDC_CHAT_SYSTAB, OnSysTab)
ON_COMMAND(IDC_CHAT_CHATTAB, OnChatTab)
ON_MESSAGE(WM_COLORPICK_CHANGED, OnColorChanged)
ON_MESSAGE(WM_CHAT_SYSLINE, OnSysLine)
ON_EN_CHANGE(IDC_CHAT_INPUT, OnInputChange)
ON_EN_MAXTEXT(IDC_CHAT_INPUT, OnInputFull)
ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

CDlgChat::CDlgChat(IConfControl* pControl, CWnd* pParent) : CDialog(IDD_DLG_CHAT, pParent), m_pControl(pControl) {}

CDlgChat::~CDlgChat() {
  // The send button owns and frees its two pictures.
  for (HBITMAP b : {m_hBarBitmap, m_hTabS, m_hTabN})
    if (b) ::DeleteObject(b);
}

BOOL CDlgChat::CreatePanel(CWnd* pParent) {
  RegisterRoomResources();
  return Create(IDD_DLG_CHAT, pParent);
}

namespace {

// Appends the say-to text to `out`: the format with the two names in place
// of its two "%s" (and "%%" as "%") when those are its only conversions,
// else the format as it stands.
void AppendSayTo(std::string& out, const char* format, const char* name1, const char* name2) {
  if (!FormatTakes(format, "ss")) {
    out += format;
    return;
  }
  const char* names[2] = {name1, name2};
  int k = 0;
  for (const char* p = format; *p;) {
    const char* pc = strchr(p, '%');
    if (!pc) {
      out += p;
      break;
    }
    out.append(p, pc - p);
    if (pc[1] == '%') out += '%';
    else out += names[k++];  // FormatTakes found "%s" here
    p = pc + 2;
  }
}

}  // namespace

CString CDlgChat::SayToText(const CString& format, const char* name1, const char* name2) {
  std::string s;
  AppendSayTo(s, format, name1, name2);
  return CString(s.c_str(), (int)s.size());
}

BOOL CDlgChat::OnInitDialog() {
  m_uiThread.Check("CDlgChat::OnInitDialog");
  CDialog::OnInitDialog();
  m_cbRecipient.SubclassDlgItem(IDC_CHAT_RECIPIENT, this);
  m_sysPane.SubclassDlgItem(IDC_CHAT_SYSPANE, this);
  m_chatPane.SubclassDlgItem(IDC_CHAT_CHATPANE, this);
  m_input.SubclassDlgItem(IDC_CHAT_INPUT, this);
  m_btnSend.SubclassDlgItem(IDC_CHAT_SEND, this);
  m_tabSys.SubclassDlgItem(IDC_CHAT_SYSTAB, this);
  m_tabChat.SubclassDlgItem(IDC_CHAT_CHATTAB, this);
  m_colorPick.SubclassDlgItem(IDC_CHAT_COLOR, this);
  m_tabSys.ShowWindow(SW_HIDE);
  m_tabChat.ShowWindow(SW_HIDE);
  IRoomHost* host = GetRoomHost();
  EnableRecipient(host ? host->CheckRight(RIGHT_PRIVATE_CHAT) : FALSE);
  LoadDlgLangText(this, IDD_DLG_CHAT);
  if (g_fontUI.m_hObject) {
    m_cbRecipient.SetFont(&g_fontUI);
    m_sysPane.SetFont(&g_fontUI);
    m_chatPane.SetFont(&g_fontUI);
  }
  // The input holds what one line carries, counted in bytes of the code
  // page (OnInputChange); a character takes at least one.
  m_input.LimitText(CHAT_LINE_BYTES);
  m_input.SetEventMask(m_input.GetEventMask() | ENM_CHANGE);
  // A long meeting's lines must keep showing: the rich edit's default room
  // of 32,767 characters would silently drop every line past it.
  for (CRichEditCtrl* pane : {&m_sysPane, &m_chatPane}) pane->LimitText(0x7FFFFFFE);
  CHARFORMAT cf = {};
  m_input.GetDefaultCharFormat(cf);
  cf.dwMask |= CFM_OFFSET;
  cf.yOffset += 5;
  m_input.SetDefaultCharFormat(cf);
  ModifyStyle(0, WS_CLIPCHILDREN);
  m_cbRecipient.SetItemHeight(-1, 14);
  m_cbRecipient.SetItemHeight(0, 17);
  m_hSend = LoadSkinBitmap("skins\\ZelBG\\Zel_SEND.bmp");
  m_hSendHover = LoadSkinBitmap("skins\\ZelBG\\Zel_SN.bmp");
  m_btnSend.SetBitmaps(m_hSendHover, RGB(255, 0, 0), m_hSend, RGB(255, 0, 0));
  m_btnSend.SetWindowText(LoadLangText("CTRLS_SEND"));
  m_nShownTab = 1;
  m_hTabS = LoadSkinBitmap("skins\\ZelBG\\Tab1_S.bmp");
  m_hTabN = LoadSkinBitmap("skins\\ZelBG\\Tab1_N.bmp");
  m_tabChat.SetBitmaps(m_hTabS, m_hTabN);
  m_tabChat.SetCaption(LoadLangText("CTRLS_CHAT"), 0);
  m_tabSys.SetBitmaps(m_hTabS, m_hTabN);
  m_tabSys.SetCaption(LoadLangText("CTRLS_SYS"), 0);
  m_crMessage = 0xFF0000;
  SetDefID(IDC_CHAT_SEND);
  InitRecipients();
  m_colorPick.SetNotifyWindow(this);
  SetTimer(999, 1000, NULL);
  m_colorPick.SetColor(m_crMessage);
  m_sysPane.SetBackgroundColor(FALSE, kPaneBack);
  m_chatPane.SetBackgroundColor(FALSE, kPaneBack);
  // Appended lines leave no selection to show.
  m_sysPane.HideSelection(TRUE, FALSE);
  m_chatPane.HideSelection(TRUE, FALSE);
  m_hBarBitmap = LoadSkinBitmap("skins\\ZelBG\\Zel_BAR.bmp");
  return TRUE;
}

BOOL CDlgChat::PreTranslateMessage(MSG* pMsg) {
  m_uiThread.Check("CDlgChat::PreTranslateMessage");
  if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_ESCAPE) return TRUE;
  if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN && pMsg->hwnd == m_input.m_hWnd) {
    OnBtnSend();
    return TRUE;
  }
  return CDialog::PreTranslateMessage(pMsg);
}

void CDlgChat::OnTimer(UINT_PTR nIDEvent) {
  m_uiThread.Check("CDlgChat::OnTimer");
  if (nIDEvent == 999) {
    KillTimer(999);
    m_colorPick.SetColor(m_crMessage);
    return;
  }
  CDialog::OnTimer(nIDEvent);
}

LRESULT CDlgChat::OnColorChanged(WPARAM wParam, LPARAM) {
  m_uiThread.Check("CDlgChat::OnColorChanged");
  m_crMessage = (COLORREF)wParam;
  return 0;
}

// ---- recipients ----------------------------------------------------------------

void CDlgChat::InitRecipients() {
  m_uiThread.Check("CDlgChat::InitRecipients");
  m_cbRecipient.ResetContent();
  if (m_pControl) {
    ST_USER_INFO* users = nullptr;
    int count = m_pControl->GetUsers(&users);
    ST_USER_INFO me = {};
    m_pControl->GetMyUserInfo(&me);
    DebugLog("当前有 %d 个用户!\n", count);
    for (int i = 0; i < count && users; ++i) {
      DebugLog("%d", users[i].wUserID);
      if (users[i].wUserID == me.wUserID) continue;
      AddUser(&users[i]);
    }
    delete[] users;
  }
  int at = m_cbRecipient.InsertString(0, LoadLangText("CTRLS_ALL"));
  m_cbRecipient.SetItemData(at, 0);
  m_cbRecipient.SetCurSel(0);
}

void CDlgChat::AddUser(const ST_USER_INFO* pUser) {
  m_uiThread.Check("CDlgChat::AddUser");
  if (!pUser || !m_cbRecipient.m_hWnd) return;
  char name[65] = {};
  memcpy(name, pUser->szUserName, 64);
  int at = m_cbRecipient.AddString(name);
  if (at >= 0) m_cbRecipient.SetItemData(at, pUser->wUserID);
}

void CDlgChat::RemoveUser(WORD wUserID) {
  m_uiThread.Check("CDlgChat::RemoveUser");
  if (!m_cbRecipient.m_hWnd) return;
  for (int i = 0; i < m_cbRecipient.GetCount(); ++i)
    if (m_cbRecipient.GetItemData(i) == wUserID) {
      if (m_cbRecipient.GetCurSel() == i) m_cbRecipient.SetCurSel(0);
      m_cbRecipient.DeleteString(i);
      return;
    }
}

void CDlgChat::EnableRecipient(BOOL bEnable) {
  m_uiThread.Check("CDlgChat::EnableRecipient");
  if (!m_cbRecipient.m_hWnd) return;
  if (bEnable) {
    m_cbRecipient.EnableWindow(TRUE);
  } else {
    m_cbRecipient.SetCurSel(0);
    m_cbRecipient.EnableWindow(FALSE);
  }
}

// ---- sending and receiving --------------------------------------------------------

void CDlgChat::OnBtnSend() {
  m_uiThread.Check("CDlgChat::OnBtnSend");
  if (!m_input.m_hWnd) return;
  CString text;
  m_input.GetWindowText(text);
  if (text.IsEmpty()) return;
  int sel = m_cbRecipient.GetCurSel();
  if (sel < 0) return;
  // The line as the input holds it, whole characters up to what a line carries.
  char buffer[CHAT_LINE_BYTES + 1] = {};
  memcpy(buffer, (const char*)text, (size_t)ChatTextFits(text, CHAT_LINE_BYTES));
  CString recipient;
  m_cbRecipient.GetLBText(sel, recipient);
  WORD dest = (WORD)m_cbRecipient.GetItemData(sel);
  ST_USER_INFO me = {};
  if (m_pControl) m_pControl->GetMyUserInfo(&me);
  char myName[65] = {};
  memcpy(myName, me.szUserName, 64);
  int length = BuildChatRecord(m_crMessage, buffer, m_sendBuffer);
  if (m_pControl) m_pControl->TransmitData(dest, RECORD_CHAT, m_sendBuffer, (WORD)length);
  ShowChatLine(myName, recipient, buffer, m_crMessage);
  m_input.SetWindowText("");
  m_input.SetFocus();
}

void CDlgChat::OnInputChange() {
  m_uiThread.Check("CDlgChat::OnInputChange");
  if (m_bCutting) return;
  m_bCutTold = FALSE;
  CString value;
  m_input.GetWindowText(value);
  const std::string text((const char*)value, (size_t)value.GetLength());
  if ((int)text.size() <= CHAT_LINE_BYTES) {
    // The user edits on (or sent the line): a notice of a cut has been seen.
    m_tip.Hide();
    return;
  }
  // What went in last ends at the caret: its end goes, whole characters,
  // as a paste at a character limit is cut. Text set whole (the caret at
  // its start) loses its end instead.
  std::vector<int> starts;  // the byte offset of each character, then the end
  for (const char* p = text.c_str(); *p;) {
    starts.push_back((int)(p - text.c_str()));
    const char* next = CharNextA(p);
    p = next > p ? next : p + 1;
  }
  const int chars = (int)starts.size();
  starts.push_back((int)text.size());
  long selStart = 0, selEnd = 0;
  m_input.GetSel(selStart, selEnd);
  const int caret = std::clamp((int)selEnd, 0, chars);
  const int excess = (int)text.size() - CHAT_LINE_BYTES;
  int from = caret;
  while (from > 0 && starts[(size_t)caret] - starts[(size_t)from] < excess) --from;
  int removed;
  if (starts[(size_t)caret] - starts[(size_t)from] >= excess) {
    m_input.SetSel(from, caret);
    removed = caret - from;
  } else {
    int keep = chars;
    while (keep > 0 && starts[(size_t)keep] > CHAT_LINE_BYTES) --keep;
    m_input.SetSel(keep, -1);
    removed = chars - keep;
  }
  m_bCutting = TRUE;
  m_input.ReplaceSel("", FALSE);
  m_bCutting = FALSE;
  const int kept = chars - removed;
  // A text of as many characters as the limit may have been cut by the rich
  // edit too (its EN_MAXTEXT follows): how much was left out is not known.
  const int leftOut = chars < CHAT_LINE_BYTES ? removed : -1;
  WriteLog("CDlgChat: the input cut at what a line carries (%d bytes): %d characters kept, %s left out\n",
           CHAT_LINE_BYTES, kept, leftOut < 0 ? "more" : std::to_string(leftOut).c_str());
  TellLineFull(leftOut);
  m_bCutTold = TRUE;
}

void CDlgChat::OnInputFull() {
  m_uiThread.Check("CDlgChat::OnInputFull");
  // The rich edit reports what it refused after the change it made
  // (EN_CHANGE, then EN_MAXTEXT): when that change was cut here too, it has
  // been told. A cut here leaves the input below the rich edit's limit, so
  // its next refusal comes after a change of its own, which clears the mark.
  if (m_bCutTold) {
    m_bCutTold = FALSE;
    return;
  }
  // Keys typed at a full line are each refused: one log line while the tip shows.
  if (!(m_tip.IsShown() && m_tip.Text() == LoadLangText("CTRLS_CHATLINEFULL")))
    WriteLog("CDlgChat: the input took no more at what a line carries (%d bytes)\n", CHAT_LINE_BYTES);
  TellLineFull(-1);
}

void CDlgChat::TellLineFull(int leftOut) {
  m_uiThread.Check("CDlgChat::TellLineFull");
  ::MessageBeep(MB_OK);
  CString text = LoadLangText(leftOut > 0 ? "CTRLS_CHATINPUTCUT" : "CTRLS_CHATLINEFULL");
  if (leftOut > 0) {
    if (FormatTakes(text, "d"))
      text.Format(CString(text), leftOut);
    else
      text = LoadLangText("CTRLS_CHATLINEFULL");
  }
  m_tip.Show(&m_input, text);
}

void CDlgChat::OnShowWindow(BOOL bShow, UINT nStatus) {
  CDialog::OnShowWindow(bShow, nStatus);
  if (!bShow) m_tip.Hide();
}

void CDlgChat::OnRecvChatMsg(WORD wDestUserID, WORD wSrcUserID, const BYTE* pData, WORD wLength) {
  m_uiThread.Check("CDlgChat::OnRecvChatMsg");
  CString destName, srcName;
  int found = 0;
  if (m_pControl) {
    ST_USER_INFO me = {};
    m_pControl->GetMyUserInfo(&me);
    if (wDestUserID == me.wUserID) {
      char name[65] = {};
      memcpy(name, me.szUserName, 64);
      destName = name;
      found = 1;
    }
  }
  for (int i = 0; m_cbRecipient.m_hWnd && i < m_cbRecipient.GetCount() && found < 2; ++i) {
    DWORD_PTR id = m_cbRecipient.GetItemData(i);
    CString name;
    if (id == wDestUserID) {
      m_cbRecipient.GetLBText(i, name);
      destName = name;
      ++found;
    } else if (id == wSrcUserID) {
      m_cbRecipient.GetLBText(i, name);
      srcName = name;
      ++found;
    }
  }
  char text[CHAT_TEXT_BYTES * 2];
  COLORREF colour = 0;
  if (found >= 2 && wLength > 4 && pData && ParseChatRecord(pData, wLength, &colour, text, sizeof text)) {
    ShowChatLine(srcName, destName, text, colour);
    return;
  }
  AddSystemMessage(LoadLangText("CTRLS_CHATMSGERR"));
}

// ---- lines -------------------------------------------------------------------------

void CDlgChat::ShowChatLine(const char* name1, const char* name2, const char* text, COLORREF colour) {
  m_uiThread.Check("CDlgChat::ShowChatLine");
  std::string header;
  header.reserve(96);
  header += '(';
  header += NowText();
  header += ") ";
  // The language text is read again only when the language file changes.
  if (!m_bSayToRead || m_sayToFile != g_strLangFile) {
    m_sayTo = LoadLangText("CTRLS_SAYTO");
    m_sayToFile = g_strLangFile;
    m_bSayToRead = TRUE;
  }
  // What a participant sent, and the names, stay on their own lines: a
  // line break inside them shows as a mark, so no text can start a line
  // that looks like a header; nor can it take the headers' colour.
  AppendSayTo(header, m_sayTo, ChatTextOnOneLine(name1).c_str(), ChatTextOnOneLine(name2).c_str());
  const std::string line = ChatTextOnOneLine(text);
  // Both runs are appended first; the pane then scrolls once, and only when
  // the user has not scrolled up to read earlier lines.
  bool follow = ShowsNewestLine(m_chatPane);
  AppendText(kHeaderColour, header.c_str(), 2, false, false);
  AppendText(TextColour(colour), line.c_str(), 2, true, follow);
}

void CDlgChat::AddSystemMessage(const char* szText) {
  CString line = szText ? szText : "";
  if (m_hWnd && ::GetWindowThreadProcessId(m_hWnd, nullptr) != ::GetCurrentThreadId()) {
    // The stream library's observer thread: the UI thread appends it whole.
    auto* copy = new CString(line);
    if (!::PostMessage(m_hWnd, WM_CHAT_SYSLINE, 0, (LPARAM)copy)) delete copy;
    return;
  }
  // No window, no panes to append to; else this is the window's thread.
  if (!m_hWnd) return;
  m_uiThread.Check("CDlgChat::AddSystemMessage");
  CString header;
  header.Format("(%s) %s:", NowText(), (const char*)LoadLangText("CTRLS_SYSPOR"));
  bool follow = ShowsNewestLine(m_sysPane);
  AppendText(kHeaderColour, header, 1, false, false);
  AppendText(RGB(255, 0, 0), line, 1, true, follow);
}

LRESULT CDlgChat::OnSysLine(WPARAM, LPARAM lParam) {
  m_uiThread.Check("CDlgChat::OnSysLine");
  auto* line = (CString*)lParam;
  if (!line) return 0;
  AddSystemMessage(*line);
  delete line;
  return 0;
}

// The client y just below the newest line: where the empty line after its
// break begins.
static int NewestLineBottom(CRichEditCtrl& pane) {
  int lines = pane.GetLineCount();
  return pane.GetCharPos(pane.LineIndex(lines - 1)).y;
}

BOOL CDlgChat::ShowsNewestLine(CRichEditCtrl& pane) {
  if (!pane.m_hWnd) return FALSE;
  CRect rc;
  pane.GetClientRect(&rc);
  return rc.Height() <= 0 || NewestLineBottom(pane) <= rc.bottom;
}

void CDlgChat::ScrollNewestLineIntoView(CRichEditCtrl& pane) {
  if (!pane.m_hWnd) return;
  CRect rc;
  pane.GetClientRect(&rc);
  if (rc.Height() <= 0) return;
  // Down a line at a time until the newest line's bottom is in view (a
  // line comes as a header and a text, so this is a step or two); up when
  // the pane was scrolled past its end.
  for (int guard = pane.GetLineCount(); guard > 0; --guard) {
    int bottom = NewestLineBottom(pane), first = pane.GetFirstVisibleLine();
    int step = bottom > rc.bottom ? 1 : (bottom <= 0 && first > 0 ? -1 : 0);
    if (!step) break;
    pane.LineScroll(step);
    if (pane.GetFirstVisibleLine() == first) break;
  }
}

void CDlgChat::AppendText(COLORREF colour, const char* text, int pane, bool caretAtEnd, bool follow) {
  m_uiThread.Check("CDlgChat::AppendText");
  CRichEditCtrl& edit = pane == 1 ? m_sysPane : m_chatPane;
  if (!edit.m_hWnd) return;
  // The colour goes on the empty selection at the end, so the text takes it
  // as it is inserted: the same characters as formatting the appended range
  // afterwards, in three messages instead of eight.
  // The end of the text, wherever the user clicked or selected.
  if (!caretAtEnd) edit.SetSel(0x7FFFFFFF, 0x7FFFFFFF);
  CHARFORMAT cf = {};
  cf.cbSize = sizeof cf;
  cf.dwMask = CFM_COLOR | CFM_BOLD | CFM_UNDERLINE;
  cf.dwEffects = 0;
  cf.crTextColor = colour;
  edit.SetSelectionCharFormat(cf);
  if (!text) text = "";
  m_line.assign(text).append("\r\n");
  edit.ReplaceSel(m_line.c_str());
  if (follow) ScrollNewestLineIntoView(edit);
}

// ---- layout and looks --------------------------------------------------------------

void CDlgChat::RedrawControls() {
  m_uiThread.Check("CDlgChat::RedrawControls");
  for (int id : {IDC_CHAT_COLOR, IDC_CHAT_RECIPIENT, IDC_CHAT_SYSPANE, IDC_CHAT_CHATPANE, IDC_CHAT_INPUT,
                 IDC_CHAT_SEND, IDC_CHAT_INPUTBACK})
    if (CWnd* w = GetDlgItem(id)) w->Invalidate(TRUE);
}

void CDlgChat::ReloadTexts() {
  m_uiThread.Check("CDlgChat::ReloadTexts");
  m_bSayToRead = FALSE;
  m_tabChat.SetCaption(LoadLangText("CTRLS_CHAT"), 0);
  m_tabSys.SetCaption(LoadLangText("CTRLS_SYS"), 0);
  m_btnSend.SetWindowText(LoadLangText("CTRLS_SEND"));
  m_tabChat.Invalidate();
  m_tabSys.Invalidate();
  if (!m_cbRecipient.m_hWnd) return;
  int sel = m_cbRecipient.GetCurSel();
  m_cbRecipient.DeleteString(0);
  int at = m_cbRecipient.InsertString(0, LoadLangText("CTRLS_ALL"));
  m_cbRecipient.SetItemData(at, 0);
  m_cbRecipient.SetCurSel(sel);
}

void CDlgChat::OnSize(UINT nType, int cx, int cy) {
  m_uiThread.Check("CDlgChat::OnSize");
  CDialog::OnSize(nType, cx, cy);
  if (!m_colorPick.m_hWnd) return;
  CRect rcList, rcSend;
  m_cbRecipient.GetWindowRect(&rcList);
  m_btnSend.GetWindowRect(&rcSend);
  int cw = rcList.Width(), ch = rcList.Height(), bw = rcSend.Width(), bh = rcSend.Height();
  (void)bh;
  int y = cy - ch - 4;
  m_cbRecipient.SetWindowPos(NULL, 4, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  m_colorPick.MoveWindow(cw + 5, y, 21, 21);
  m_btnSend.SetWindowPos(NULL, cx - bw - 4, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  int x = cw + 21 + 4, w = cx - bw - cw - 21 - 8;
  if (CWnd* back = GetDlgItem(IDC_CHAT_INPUTBACK)) back->MoveWindow(x + 3, y, w - 5, ch);
  m_input.MoveWindow(x + 4, y + 3, w - 7, ch - 6);
  int pw = cx - 5, ph = cy - ch - 10;
  if (ph <= 0) return;
  // A pane that showed its newest line still shows it at its new size.
  BOOL followChat = ShowsNewestLine(m_chatPane), followSys = ShowsNewestLine(m_sysPane);
  const CRect chatRect(2, 3, 2 + 2 * pw / 3 - 1, 3 + ph), sysRect(2 * pw / 3 + 1, 3, 2 * pw / 3 + 1 + pw / 3, 3 + ph);
  if (!m_bFramesMade) {
    m_chatPane.MoveWindow(&chatRect);
    m_sysPane.MoveWindow(&sysRect);
    m_bFramesMade = TRUE;
    AttachSkinScrollBars(&m_chatPane, m_hBarBitmap);
    AttachSkinScrollBars(&m_sysPane, m_hBarBitmap);
    ShowSkinScrollFrame(&m_chatPane, SW_SHOW);
    ShowSkinScrollFrame(&m_sysPane, SW_SHOW);
  } else {
    // Each frame goes to its own rectangle: grown by the change of its own
    // width (a third or two thirds of the panel's), so that a layout that
    // shrinks the panel to a cell and back gives both panes their room again.
    for (auto [pane, rc] : {std::pair{&m_chatPane, chatRect}, std::pair{&m_sysPane, sysRect}}) {
      // The skinned frame is the pane's ancestor that is this panel's child
      // (between them its clip window, which is sized only later: measured
      // instead, it grew the frame by a whole width).
      CWnd* frame = pane->GetParent();
      while (frame && frame != this && frame->GetParent() != this) frame = frame->GetParent();
      if (!frame || frame == this) {
        pane->MoveWindow(&rc);
        continue;
      }
      CRect now;
      frame->GetWindowRect(&now);
      MoveSkinScrollFrame(pane, rc.Width() - now.Width(), rc.Height() - now.Height(), rc.left, rc.top);
    }
  }
  if (followChat) ScrollNewestLineIntoView(m_chatPane);
  if (followSys) ScrollNewestLineIntoView(m_sysPane);
  m_nFrameW = pw;
  m_nFrameH = ph;
}

BOOL CDlgChat::OnEraseBkgnd(CDC* pDC) {
  m_uiThread.Check("CDlgChat::OnEraseBkgnd");
  CRect rc;
  GetClientRect(&rc);
  CDC mem;
  mem.CreateCompatibleDC(pDC);
  CBitmap bmp;
  bmp.CreateCompatibleBitmap(pDC, rc.Width(), rc.Height());
  CBitmap* old = mem.SelectObject(&bmp);
  CRect top = rc, bottom = rc;
  top.bottom = rc.bottom - 26;
  bottom.top = rc.bottom - 26;
  mem.FillSolidRect(&top, RGB(204, 233, 244));
  mem.FillSolidRect(&bottom, RGB(124, 204, 244));
  CPen edge(PS_SOLID, 1, RGB(65, 126, 147));
  CPen* oldPen = mem.SelectObject(&edge);
  mem.MoveTo(rc.left, bottom.top);
  mem.LineTo(rc.right, bottom.top);
  int divider = rc.Width() * 2 / 3 - 2;
  mem.MoveTo(divider, rc.top);
  mem.LineTo(divider, bottom.top);
  mem.MoveTo(rc.left + 1, rc.top);
  mem.LineTo(rc.left + 1, rc.bottom);
  mem.MoveTo(rc.right, rc.top);
  mem.LineTo(rc.right, rc.bottom);
  mem.MoveTo(rc.left, rc.top);
  mem.LineTo(rc.right, rc.top);
  mem.MoveTo(rc.right - 1, rc.top);
  mem.LineTo(rc.right - 1, rc.bottom);
  CPen light(PS_SOLID, 1, RGB(247, 241, 245));
  mem.SelectObject(&light);
  mem.MoveTo(rc.left, rc.top);
  mem.LineTo(rc.left, rc.bottom);
  mem.MoveTo(rc.left, rc.bottom - 2);
  mem.LineTo(rc.right, rc.bottom - 2);
  mem.SelectObject(oldPen);
  pDC->BitBlt(0, 0, rc.Width(), rc.Height(), &mem, 0, 0, SRCCOPY);
  mem.SelectObject(old);
  return TRUE;
}

void CDlgChat::OnSysTab() {
  m_uiThread.Check("CDlgChat::OnSysTab");
  if (m_nShownTab != 1) return;
  m_nShownTab = 2;
  ShowSkinScrollFrame(&m_sysPane, SW_SHOW);
  ShowSkinScrollFrame(&m_chatPane, SW_HIDE);
  m_tabSys.Invalidate();
  m_tabChat.Invalidate();
}

void CDlgChat::OnChatTab() {
  m_uiThread.Check("CDlgChat::OnChatTab");
  if (m_nShownTab != 2) return;
  m_nShownTab = 1;
  ShowSkinScrollFrame(&m_chatPane, SW_SHOW);
  ShowSkinScrollFrame(&m_sysPane, SW_HIDE);
  m_tabSys.Invalidate();
  m_tabChat.Invalidate();
}
