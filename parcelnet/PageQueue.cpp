#include "PageQueue.h"

CPageQueue::CPageQueue() : m_pHead(NULL), m_nLimit(0), m_nCount(0)
{
    InitializeCriticalSection(&m_cs);
}

CPageQueue::~CPageQueue()
{
    Clear();
    DeleteCriticalSection(&m_cs);
}

void CPageQueue::SetPageCount(int nLimit)
{
    EnterCriticalSection(&m_cs);
    m_nLimit = nLimit;
    LeaveCriticalSection(&m_cs);
}

int CPageQueue::PushPage(int nIndex)
{
    EnterCriticalSection(&m_cs);
    if (nIndex < 0 || nIndex >= m_nLimit) {
        LeaveCriticalSection(&m_cs);
        return 0;
    }
    Node* p = m_pHead;
    while (p && p->nIndex != nIndex)
        p = p->pNext;
    if (p) {
        if (p != m_pHead) {
            // Unlink and put it at the front.
            p->pPrev->pNext = p->pNext;
            if (p->pNext)
                p->pNext->pPrev = p->pPrev;
            p->pPrev = NULL;
            p->pNext = m_pHead;
            m_pHead->pPrev = p;
            m_pHead = p;
        }
    } else {
        p = new Node{nIndex, m_pHead, NULL};
        if (m_pHead)
            m_pHead->pPrev = p;
        m_pHead = p;
        m_nCount++;
    }
    LeaveCriticalSection(&m_cs);
    return 1;
}

int CPageQueue::PopPage()
{
    EnterCriticalSection(&m_cs);
    Node* p = m_pHead;
    if (!p) {
        LeaveCriticalSection(&m_cs);
        return -1;
    }
    m_pHead = p->pNext;
    if (m_pHead)
        m_pHead->pPrev = NULL;
    m_nCount--;
    LeaveCriticalSection(&m_cs);
    int nIndex = p->nIndex;
    delete p;
    return nIndex;
}

void CPageQueue::Clear()
{
    EnterCriticalSection(&m_cs);
    while (m_pHead) {
        Node* p = m_pHead;
        m_pHead = p->pNext;
        delete p;
    }
    m_nCount = 0;
    LeaveCriticalSection(&m_cs);
}

int CPageQueue::GetCount()
{
    EnterCriticalSection(&m_cs);
    int n = m_nCount;
    LeaveCriticalSection(&m_cs);
    return n;
}
