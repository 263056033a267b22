// CString: a growable UTF-8 string with MFC's member semantics (index
// clamping in Mid/Left/Right/Delete/Insert, Find past the end gives -1,
// GetBuffer/ReleaseBuffer on the string's own storage).
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

#include "afx.h"

namespace {
char g_empty[1] = {0};

std::mutex& StringTableLock() {
  static std::mutex m;
  return m;
}
std::map<UINT, std::string>& StringTable() {
  static std::map<UINT, std::string> t;
  return t;
}

bool InSet(char ch, LPCTSTR set) { return ch != 0 && std::strchr(set, ch) != nullptr; }

// Rewrites Windows printf conventions for the C library: "l" before an
// integer conversion is 32 bits (dropped), "I64" is "ll", "I32" is dropped
// and a bare "I" (pointer size) is "z".
bool NeedsRewrite(const char* fmt) {
  for (const char* p = fmt; *p; ++p)
    if (*p == '%') {
      ++p;
      while (*p && std::strchr("-+ #0123456789.*", *p)) ++p;
      if (*p == 'I' || (*p == 'l' && p[1] != 'l' && p[1] && std::strchr("diouxX", p[1]))) return true;
      if (!*p) break;
    }
  return false;
}

std::string RewriteFormat(const char* fmt) {
  std::string out;
  for (const char* p = fmt; *p;) {
    if (*p != '%') {
      out += *p++;
      continue;
    }
    out += *p++;
    while (*p && std::strchr("-+ #0123456789.*", *p)) out += *p++;
    if (p[0] == 'I' && p[1] == '6' && p[2] == '4') {
      out += "ll";
      p += 3;
    } else if (p[0] == 'I' && p[1] == '3' && p[2] == '2') {
      p += 3;
    } else if (p[0] == 'I') {
      out += 'z';
      p += 1;
    } else if (p[0] == 'l' && p[1] != 'l' && p[1] && std::strchr("diouxX", p[1])) {
      p += 1;
    }
  }
  return out;
}
}  // namespace

void AFXAPI AfxSetResourceString(UINT nID, LPCTSTR pszText) {
  std::lock_guard<std::mutex> lock(StringTableLock());
  if (pszText)
    StringTable()[nID] = pszText;
  else
    StringTable().erase(nID);
}

CString::CString() : m_pch(g_empty), m_nLen(0), m_nCap(0) {}
CString::CString(const CString& s) : CString() { Assign(s.m_pch, s.m_nLen); }
CString::CString(CString&& s) noexcept : m_pch(s.m_pch), m_nLen(s.m_nLen), m_nCap(s.m_nCap) {
  s.m_pch = g_empty;
  s.m_nLen = s.m_nCap = 0;
}
CString::CString(LPCSTR psz) : CString() {
  if (psz && IS_INTRESOURCE(psz))
    LoadString((UINT)(ULONG_PTR)psz);
  else if (psz)
    Assign(psz, (int)std::strlen(psz));
}
CString::CString(LPCSTR pch, int nLength) : CString() {
  if (pch && nLength > 0) Assign(pch, nLength);
}
CString::CString(const unsigned char* psz) : CString((LPCSTR)psz) {}
CString::CString(LPCWSTR pwsz) : CString() { *this = pwsz; }
CString::CString(char ch, int nRepeat) : CString() {
  if (nRepeat > 0) {
    Reserve(nRepeat);
    std::memset(m_pch, ch, nRepeat);
    m_nLen = nRepeat;
    m_pch[m_nLen] = 0;
  }
}
CString::~CString() {
  if (m_nCap) std::free(m_pch);
}

void CString::Reserve(int nCap) {
  if (nCap <= m_nCap) return;
  int grow = m_nCap + m_nCap / 2;
  if (grow > nCap && m_nCap) nCap = grow;
  char* p = (char*)std::malloc((size_t)nCap + 1);
  if (!p) AfxThrowMemoryException();
  std::memcpy(p, m_pch, (size_t)m_nLen + 1);
  if (m_nCap) std::free(m_pch);
  m_pch = p;
  m_nCap = nCap;
}

void CString::Assign(LPCSTR pch, int n) {
  if (n <= 0) {
    Empty();
    return;
  }
  if (pch >= m_pch && pch <= m_pch + m_nLen) {  // a part of ourselves
    std::memmove(m_pch, pch, n);
  } else {
    if (n > m_nCap) {
      if (m_nCap) std::free(m_pch);
      m_pch = g_empty;
      m_nLen = m_nCap = 0;
      Reserve(n);
    }
    std::memcpy(m_pch, pch, n);
  }
  m_nLen = n;
  m_pch[n] = 0;
}

void CString::Empty() {
  if (m_nCap) std::free(m_pch);
  m_pch = g_empty;
  m_nLen = m_nCap = 0;
}

CString& CString::operator=(const CString& s) {
  if (this != &s) Assign(s.m_pch, s.m_nLen);
  return *this;
}
CString& CString::operator=(CString&& s) noexcept {
  if (this != &s) {
    if (m_nCap) std::free(m_pch);
    m_pch = s.m_pch;
    m_nLen = s.m_nLen;
    m_nCap = s.m_nCap;
    s.m_pch = g_empty;
    s.m_nLen = s.m_nCap = 0;
  }
  return *this;
}
CString& CString::operator=(LPCSTR psz) {
  if (psz && IS_INTRESOURCE(psz)) {
    LoadString((UINT)(ULONG_PTR)psz);
    return *this;
  }
  Assign(psz, psz ? (int)std::strlen(psz) : 0);
  return *this;
}
CString& CString::operator=(const unsigned char* psz) { return *this = (LPCSTR)psz; }
CString& CString::operator=(LPCWSTR pwsz) {
  Empty();
  if (!pwsz) return *this;
  int n = WideCharToMultiByte(CP_UTF8, 0, pwsz, -1, nullptr, 0, nullptr, nullptr);
  if (n > 1) {
    WideCharToMultiByte(CP_UTF8, 0, pwsz, -1, GetBuffer(n - 1), n, nullptr, nullptr);
    ReleaseBuffer(n - 1);
  }
  return *this;
}
CString& CString::operator=(char ch) {
  Assign(&ch, 1);
  return *this;
}

void CString::Append(LPCSTR pch, int n) {
  if (!pch || n <= 0) return;
  if (pch >= m_pch && pch <= m_pch + m_nLen && m_nLen + n > m_nCap) {
    CString copy(pch, n);
    Append(copy.m_pch, n);
    return;
  }
  Reserve(m_nLen + n);
  std::memmove(m_pch + m_nLen, pch, n);
  m_nLen += n;
  m_pch[m_nLen] = 0;
}
CString& CString::operator+=(const CString& s) {
  Append(s.m_pch, s.m_nLen);
  return *this;
}
CString& CString::operator+=(LPCSTR psz) {
  if (psz) Append(psz, (int)std::strlen(psz));
  return *this;
}
CString& CString::operator+=(char ch) {
  Append(&ch, 1);
  return *this;
}

CString operator+(const CString& a, const CString& b) {
  CString s;
  s.Reserve(a.m_nLen + b.m_nLen);
  s += a;
  s += b;
  return s;
}
CString operator+(const CString& a, LPCSTR b) {
  CString s(a);
  s += b;
  return s;
}
CString operator+(LPCSTR a, const CString& b) {
  CString s(a);
  s += b;
  return s;
}
CString operator+(const CString& a, char b) {
  CString s(a);
  s += b;
  return s;
}
CString operator+(char a, const CString& b) {
  CString s(a);
  s += b;
  return s;
}

int CString::Compare(LPCTSTR psz) const { return std::strcmp(m_pch, psz ? psz : ""); }
int CString::CompareNoCase(LPCTSTR psz) const { return _stricmp(m_pch, psz ? psz : ""); }

bool operator==(const CString& a, const CString& b) {
  return a.GetLength() == b.GetLength() && std::memcmp((LPCTSTR)a, (LPCTSTR)b, a.GetLength()) == 0;
}
bool operator==(const CString& a, LPCTSTR b) { return a.Compare(b) == 0; }
bool operator==(LPCTSTR a, const CString& b) { return b.Compare(a) == 0; }
bool operator!=(const CString& a, const CString& b) { return !(a == b); }
bool operator!=(const CString& a, LPCTSTR b) { return a.Compare(b) != 0; }
bool operator!=(LPCTSTR a, const CString& b) { return b.Compare(a) != 0; }
bool operator<(const CString& a, const CString& b) { return a.Compare(b) < 0; }
bool operator<(const CString& a, LPCTSTR b) { return a.Compare(b) < 0; }
bool operator>(const CString& a, const CString& b) { return a.Compare(b) > 0; }
bool operator>(const CString& a, LPCTSTR b) { return a.Compare(b) > 0; }
bool operator<=(const CString& a, const CString& b) { return a.Compare(b) <= 0; }
bool operator>=(const CString& a, const CString& b) { return a.Compare(b) >= 0; }

CString CString::Mid(int nFirst) const { return Mid(nFirst, m_nLen - nFirst); }
CString CString::Mid(int nFirst, int nCount) const {
  if (nFirst < 0) nFirst = 0;
  if (nCount < 0) nCount = 0;
  if (nFirst > m_nLen) return CString();
  if (nCount > m_nLen - nFirst) nCount = m_nLen - nFirst;
  return CString(m_pch + nFirst, nCount);
}
CString CString::Left(int nCount) const {
  if (nCount < 0) nCount = 0;
  return CString(m_pch, nCount < m_nLen ? nCount : m_nLen);
}
CString CString::Right(int nCount) const {
  if (nCount < 0) nCount = 0;
  if (nCount > m_nLen) nCount = m_nLen;
  return CString(m_pch + m_nLen - nCount, nCount);
}
CString CString::SpanIncluding(LPCTSTR set) const { return Left((int)std::strspn(m_pch, set)); }
CString CString::SpanExcluding(LPCTSTR set) const { return Left((int)std::strcspn(m_pch, set)); }

CString CString::Tokenize(LPCTSTR pszTokens, int& iStart) const {
  if (iStart < 0 || iStart > m_nLen || !pszTokens) {
    iStart = -1;
    return CString();
  }
  const char* p = m_pch + iStart;
  p += std::strspn(p, pszTokens);
  if (*p == 0) {
    iStart = -1;
    return CString();
  }
  int n = (int)std::strcspn(p, pszTokens);
  int first = (int)(p - m_pch);
  iStart = first + n + (first + n < m_nLen ? 1 : 0);
  return CString(p, n);
}

CString& CString::MakeUpper() {
  for (int i = 0; i < m_nLen; ++i)
    if (m_pch[i] >= 'a' && m_pch[i] <= 'z') m_pch[i] = (char)(m_pch[i] - 'a' + 'A');
  return *this;
}
CString& CString::MakeLower() {
  for (int i = 0; i < m_nLen; ++i)
    if (m_pch[i] >= 'A' && m_pch[i] <= 'Z') m_pch[i] = (char)(m_pch[i] - 'A' + 'a');
  return *this;
}
CString& CString::MakeReverse() {
  for (int i = 0, j = m_nLen - 1; i < j; ++i, --j) std::swap(m_pch[i], m_pch[j]);
  return *this;
}

int CString::Replace(char chOld, char chNew) {
  int n = 0;
  for (int i = 0; i < m_nLen; ++i)
    if (m_pch[i] == chOld) {
      m_pch[i] = chNew;
      ++n;
    }
  return n;
}
int CString::Replace(LPCTSTR pszOld, LPCTSTR pszNew) {
  int nOld = pszOld ? (int)std::strlen(pszOld) : 0;
  if (nOld == 0) return 0;
  if (!pszNew) pszNew = "";
  int nNew = (int)std::strlen(pszNew);
  CString out;
  int count = 0;
  const char* p = m_pch;
  const char* end = m_pch + m_nLen;
  while (p < end) {
    const char* hit = std::strstr(p, pszOld);
    if (!hit) break;
    out.Append(p, (int)(hit - p));
    out.Append(pszNew, nNew);
    p = hit + nOld;
    ++count;
  }
  if (count == 0) return 0;
  out.Append(p, (int)(end - p));
  *this = std::move(out);
  return count;
}
int CString::Remove(char ch) {
  int j = 0;
  for (int i = 0; i < m_nLen; ++i)
    if (m_pch[i] != ch) m_pch[j++] = m_pch[i];
  int removed = m_nLen - j;
  m_nLen = j;
  m_pch[m_nLen] = 0;
  return removed;
}
int CString::Insert(int nIndex, char ch) {
  char s[2] = {ch, 0};
  return ch ? Insert(nIndex, s) : m_nLen;
}
int CString::Insert(int nIndex, LPCTSTR psz) {
  if (nIndex < 0) nIndex = 0;
  if (nIndex > m_nLen) nIndex = m_nLen;
  int n = psz ? (int)std::strlen(psz) : 0;
  if (n > 0) {
    CString ins(psz, n);  // psz may point into this string
    Reserve(m_nLen + n);
    std::memmove(m_pch + nIndex + n, m_pch + nIndex, m_nLen - nIndex + 1);
    std::memcpy(m_pch + nIndex, ins.m_pch, n);
    m_nLen += n;
  }
  return m_nLen;
}
int CString::Delete(int nIndex, int nCount) {
  if (nIndex < 0) nIndex = 0;
  if (nCount < 0) nCount = 0;
  if (nIndex < m_nLen && nCount > 0) {
    if (nCount > m_nLen - nIndex) nCount = m_nLen - nIndex;
    std::memmove(m_pch + nIndex, m_pch + nIndex + nCount, m_nLen - nIndex - nCount + 1);
    m_nLen -= nCount;
  }
  return m_nLen;
}

CString& CString::TrimLeft() {
  int i = 0;
  while (i < m_nLen && std::isspace((unsigned char)m_pch[i])) ++i;
  return i ? (Delete(0, i), *this) : *this;
}
CString& CString::TrimLeft(char ch) {
  int i = 0;
  while (i < m_nLen && m_pch[i] == ch) ++i;
  return i ? (Delete(0, i), *this) : *this;
}
CString& CString::TrimLeft(LPCTSTR set) {
  if (!set) return *this;
  int i = 0;
  while (i < m_nLen && InSet(m_pch[i], set)) ++i;
  return i ? (Delete(0, i), *this) : *this;
}
CString& CString::TrimRight() {
  while (m_nLen > 0 && std::isspace((unsigned char)m_pch[m_nLen - 1])) m_pch[--m_nLen] = 0;
  return *this;
}
CString& CString::TrimRight(char ch) {
  while (m_nLen > 0 && m_pch[m_nLen - 1] == ch) m_pch[--m_nLen] = 0;
  return *this;
}
CString& CString::TrimRight(LPCTSTR set) {
  if (!set) return *this;
  while (m_nLen > 0 && InSet(m_pch[m_nLen - 1], set)) m_pch[--m_nLen] = 0;
  return *this;
}

int CString::Find(char ch, int nStart) const {
  if (nStart < 0 || nStart >= m_nLen) return -1;
  const void* p = std::memchr(m_pch + nStart, ch, m_nLen - nStart);
  return p ? (int)((const char*)p - m_pch) : -1;
}
int CString::Find(LPCTSTR pszSub, int nStart) const {
  if (!pszSub || nStart < 0 || nStart > m_nLen) return -1;
  const char* p = std::strstr(m_pch + nStart, pszSub);
  return p ? (int)(p - m_pch) : -1;
}
int CString::ReverseFind(char ch) const {
  for (int i = m_nLen - 1; i >= 0; --i)
    if (m_pch[i] == ch) return i;
  return -1;
}
int CString::FindOneOf(LPCTSTR set) const {
  if (!set) return -1;
  for (int i = 0; i < m_nLen; ++i)
    if (InSet(m_pch[i], set)) return i;
  return -1;
}

void CString::FormatImpl(LPCTSTR pszFormat, ...) {
  va_list args;
  va_start(args, pszFormat);
  FormatV(pszFormat, args);
  va_end(args);
}

void CString::FormatV(LPCTSTR pszFormat, va_list args) {
  Empty();
  AppendFormatV(pszFormat, args);
}

void CString::AppendFormatV(LPCTSTR pszFormat, va_list args) {
  if (!pszFormat) return;
  std::string rewritten;
  if (NeedsRewrite(pszFormat)) {
    rewritten = RewriteFormat(pszFormat);
    pszFormat = rewritten.c_str();
  }
  char stackBuf[256];
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(stackBuf, sizeof stackBuf, pszFormat, copy);
  va_end(copy);
  if (n <= 0) return;
  if (n < (int)sizeof stackBuf) {
    Append(stackBuf, n);
    return;
  }
  Reserve(m_nLen + n);
  std::vsnprintf(m_pch + m_nLen, (size_t)n + 1, pszFormat, args);
  m_nLen += n;
  m_pch[m_nLen] = 0;
}

LPTSTR CString::GetBuffer(int nMinBufLength) {
  if (nMinBufLength < m_nLen) nMinBufLength = m_nLen;
  if (m_nCap == 0 || nMinBufLength > m_nCap) {
    int keep = m_nLen;
    int cap = m_nCap;
    if (cap == 0) {  // leave the shared empty string alone
      char* p = (char*)std::malloc((size_t)(nMinBufLength > 0 ? nMinBufLength : 1) + 1);
      if (!p) AfxThrowMemoryException();
      std::memcpy(p, m_pch, (size_t)keep + 1);
      m_pch = p;
      m_nCap = nMinBufLength > 0 ? nMinBufLength : 1;
    } else {
      Reserve(nMinBufLength);
    }
  }
  return m_pch;
}

LPTSTR CString::GetBufferSetLength(int nNewLength) {
  if (nNewLength < 0) nNewLength = 0;
  GetBuffer(nNewLength);
  m_nLen = nNewLength;
  m_pch[m_nLen] = 0;
  return m_pch;
}

void CString::ReleaseBuffer(int nNewLength) {
  if (m_nCap == 0) return;
  if (nNewLength < 0) {
    const void* z = std::memchr(m_pch, 0, (size_t)m_nCap + 1);
    nNewLength = z ? (int)((const char*)z - m_pch) : m_nCap;
  }
  if (nNewLength > m_nCap) nNewLength = m_nCap;
  m_nLen = nNewLength;
  m_pch[m_nLen] = 0;
}

void CString::FreeExtra() {
  if (m_nCap > m_nLen) {
    CString copy(m_pch, m_nLen);
    *this = std::move(copy);
  }
}

void CString::Preallocate(int nLength) {
  if (nLength > m_nCap) GetBuffer(nLength);
}

BOOL CString::LoadString(UINT nID) {
  std::string text;
  {
    std::lock_guard<std::mutex> lock(StringTableLock());
    auto it = StringTable().find(nID);
    if (it == StringTable().end()) {
      Empty();
      return FALSE;
    }
    text = it->second;
  }
  Assign(text.data(), (int)text.size());
  return TRUE;
}

BOOL AFXAPI AfxExtractSubString(CString& rString, LPCTSTR lpszFullString, int iSubString, TCHAR chSep) {
  rString.Empty();
  if (!lpszFullString) return FALSE;
  while (iSubString--) {
    lpszFullString = std::strchr(lpszFullString, chSep);
    if (!lpszFullString) return FALSE;
    ++lpszFullString;
  }
  const char* end = std::strchr(lpszFullString, chSep);
  int n = end ? (int)(end - lpszFullString) : (int)std::strlen(lpszFullString);
  rString = CString(lpszFullString, n);
  return TRUE;
}
