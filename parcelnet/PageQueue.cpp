#include "PageQueue.h"

CPageQueue::CPageQueue() : m_pHead(NULL), m_nLimit(0), m_nCount(0) {}

CPageQueue::~CPageQueue()
{
    Clear();
}

void CPageQueue::SetPageCount(int nLimit)
{
    CCritScope lock(m_cs);
    m_nLimit = nLimit;
}

int CPageQueue::PushPage(int nIndex)
{
    CCritScope lock(m_cs);
    if (nIndex < 0 || nIndex >= m_nLimit) {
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
    return 1;
}

int CPageQueue::PopPage()
{
    Node* p;
    {
        CCritScope lock(m_cs);
        p = m_pHead;
        if (!p)
            return -1;
        m_pHead = p->pNext;
        if (m_pHead)
            m_pHead->pPrev = NULL;
        m_nCount--;
    }
    int nIndex = p->nIndex;
    delete p;
    return nIndex;
}

void CPageQueue::Clear()
{
    CCritScope lock(m_cs);
    while (m_pHead) {
        Node* p = m_pHead;
        m_pHead = p->pNext;
        delete p;
    }
    m_nCount = 0;
}

int CPageQueue::GetCount()
{
    CCritScope lock(m_cs);
    int n = m_nCount;
    return n;
}
