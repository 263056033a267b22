// The container of the whiteboard frame that holds every open board and
// shows one at a time over its whole client area. It makes boards for local
// files and for shared documents, hands out view ids, finds boards, removes
// them and passes frame-wide changes (tool, right, pointer mode, zoom, size)
// to every board. It sets no limit on the number of boards: the frame does.
#pragma once

#include <vector>

#include "WBView.h"
#include "afxcoll.h"

class CWBViewManView : public CView {
    DECLARE_DYNCREATE(CWBViewManView)
public:
    CWBViewManView();
    ~CWBViewManView() override;

    // viewId 0 draws a new id; a blank board's own title (title NULL) takes
    // the next number past every open board's.
    CWBView* CreateBoard(WB_DRAW_CONTEXT* ctx, int count, const char* title, char** paths, DWORD viewId = 0);
    CWBView* CreateDocBoard(WB_DRAW_CONTEXT* ctx, DWORD viewId, const char* title, SIZE pageSize, int pageCount,
                            WORD backgroundCount);
    void SelectBoard(DWORD viewId);
    BOOL RemoveBoard(DWORD viewId);
    void RemoveAllBoards();
    CWBView* FindBoard(DWORD viewId) const;
    CWBView* FindBoardByDocId(const BYTE id[16]) const;
    CWBView* GetCurrentBoard() const { return m_pCurrent; }
    int GetBoardCount() const { return int(m_boards.GetCount()); }
    void RelayoutBoards();
    void OnToolChanged();
    void SetOperateRight(BOOL right);
    int SetPointerMode(BOOL on);
    void ResizeBoards(int dx, int dy);
    DWORD NewViewId();
    std::vector<DWORD> GetBoardIds() const;
    int GetBoardsCreated() const { return m_nCreated; }

    void OnDraw(CDC* pDC) override;

protected:
    void PostNcDestroy() override {}
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    DECLARE_MESSAGE_MAP()

private:
    // Every board of the list that is a page view, in order.
    template <class F> void ForEachBoard(F f) const;
    void DropBoard(CWBView* v);
    CWBView* AddBoard(CWBView* v, BOOL ok);

    int m_nCreated = 0;
    CPtrList m_boards;
    BOOL m_bOperateRight = TRUE;
    CWBView* m_pCurrent = nullptr;
};

// The board title "CTRLS_WB" names, with its one integer placeholder
// replaced by n (only %d is taken from the language file; nothing else in
// it is read as a format).
std::string WBBoardTitle(const std::string& pattern, int n);
// The number of a title WBBoardTitle made from pattern, or -1.
int WBBoardNumber(const std::string& pattern, const std::string& title);
