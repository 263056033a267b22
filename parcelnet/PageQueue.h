// CPageQueue: the file indexes a task takes next. The most recently pushed
// index comes out first; pushing an index that is already queued only moves
// it to the front. Guarded by its own lock; any thread may push or pop.
#pragma once

#include "critsec.h"
#include "windows.h"

class CPageQueue {
public:
    CPageQueue();
    virtual ~CPageQueue();

    // 1 when queued (or moved to the front), 0 for an index outside 0..limit-1.
    int PushPage(int nIndex);
    // The front index, removed from the queue; -1 when empty.
    int PopPage();
    void SetPageCount(int nLimit);
    void Clear();
    int GetCount();

private:
    struct Node {
        int nIndex;
        Node* pNext;
        Node* pPrev;
    };
    Node* m_pHead GUARDED_BY(m_cs);
    int m_nLimit GUARDED_BY(m_cs);
    int m_nCount GUARDED_BY(m_cs);
    CCritSection m_cs;
};
