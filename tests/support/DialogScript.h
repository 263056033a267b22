// Scripted answers to the modal dialogs a sharing window opens (the
// receiver selection, the file choice, a prompt box): each script runs
// inside the next dialog that becomes active. Used by the sharing tests
// and by the room_peer test program.
#pragma once

#include <deque>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "DlgFileTransfer.h"
#include "afxwin.h"

namespace sharingtest {

// Runs a script on the next dialog windows that become active, one each
// (the receiver selection, the file choice, a prompt box); the
// file-transfer windows themselves are passed over.
class DialogScript {
public:
    explicit DialogScript(std::vector<std::function<void(HWND)>> scripts)
    {
        s_scripts = std::deque<std::function<void(HWND)>>(scripts.begin(), scripts.end());
        m_hook = ::SetWindowsHookEx(WH_CBT, Hook, nullptr, ::GetCurrentThreadId());
        m_msgHook = ::SetWindowsHookEx(WH_GETMESSAGE, MsgHook, nullptr, ::GetCurrentThreadId());
    }
    ~DialogScript()
    {
        ::UnhookWindowsHookEx(m_hook);
        ::UnhookWindowsHookEx(m_msgHook);
        s_scripts.clear();
        s_pending.clear();
        s_done.clear();
    }
    static size_t Left() { return s_scripts.size() + s_pending.size(); }
    static inline std::vector<std::string> seen;  // text of every scripted dialog's children

private:
    static LRESULT CALLBACK Hook(int code, WPARAM wp, LPARAM lp)
    {
        // The focus goes into a dialog once it has made its controls: the
        // script runs then, once per dialog.
        HWND dlg = code == HCBT_SETFOCUS && wp ? ::GetAncestor((HWND)wp, GA_ROOT) : nullptr;
        char cls[32] = "";
        if (dlg && !s_scripts.empty() && !s_done.count(dlg) && ::GetClassName(dlg, cls, sizeof cls) &&
            std::string(cls) == "#32770" && !dynamic_cast<CDlgFileTransfer*>(CWnd::FromHandlePermanent(dlg))) {
            s_done.insert(dlg);
            auto script = std::move(s_scripts.front());
            s_scripts.pop_front();
            std::string all;
            for (HWND c = ::GetWindow(dlg, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
                char buf[512] = "";
                ::GetWindowText(c, buf, sizeof buf);
                all += std::string(buf) + "|";
            }
            seen.push_back(all);
            // Run from the dialog's own loop, once it has finished starting.
            s_pending.push_back({dlg, std::move(script)});
            ::PostMessage(dlg, WM_NULL, kMarker, kMarker);
        }
        return ::CallNextHookEx(nullptr, code, wp, lp);
    }
    static LRESULT CALLBACK MsgHook(int code, WPARAM wp, LPARAM lp)
    {
        MSG* m = (MSG*)lp;
        if (code == HC_ACTION && m && m->message == WM_NULL && m->wParam == kMarker && m->lParam == kMarker) {
            for (auto it = s_pending.begin(); it != s_pending.end(); ++it)
                if (it->first == m->hwnd) {
                    auto script = std::move(it->second);
                    s_pending.erase(it);
                    script(m->hwnd);
                    break;
                }
        }
        return ::CallNextHookEx(nullptr, code, wp, lp);
    }
    static constexpr WPARAM kMarker = 0x5C1A7;
    static inline std::deque<std::function<void(HWND)>> s_scripts;
    static inline std::deque<std::pair<HWND, std::function<void(HWND)>>> s_pending;
    static inline std::set<HWND> s_done;
    HHOOK m_hook, m_msgHook;
};

// A click on a dialog's button, posted so that it runs inside the dialog's own loop.
inline void PostClick(HWND dlg, int id)
{
    ::PostMessage(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)::GetDlgItem(dlg, id));
}

}  // namespace sharingtest
