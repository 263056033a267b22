#include "mscomm.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

speed_t BaudConstant(long baud) {
  switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return 0;
  }
}

}  // namespace

CMSComm::~CMSComm() { DestroyWindow(); }

BOOL CMSComm::Create(LPCTSTR, DWORD, const RECT&, HWND, UINT) {
  m_bCreated = TRUE;
  return TRUE;
}

void CMSComm::DestroyWindow() {
  SetPortOpen(FALSE);
  m_bCreated = FALSE;
}

std::string CMSComm::DevicePath(int nPort) {
  char key[16], def[32], path[MAX_PATH] = {};
  snprintf(key, sizeof key, "COM%d", nPort);
  snprintf(def, sizeof def, "/dev/ttyS%d", nPort - 1);
  GetPrivateProfileStringA("SerialPorts", key, def, path, sizeof path, "Velmora.ini");
  return path;
}

BOOL CMSComm::SetCommPort(short nPort) {
  if (nPort < 1 || nPort > 16 || GetPortOpen()) return FALSE;
  m_nPort = nPort;
  return TRUE;
}

BOOL CMSComm::SetInBufferSize(short n) {
  if (n <= 0 || GetPortOpen()) return FALSE;
  m_nInBuffer = n;
  return TRUE;
}

BOOL CMSComm::SetOutBufferSize(short n) {
  if (n <= 0 || GetPortOpen()) return FALSE;
  m_nOutBuffer = n;
  return TRUE;
}

BOOL CMSComm::SetPortOpen(BOOL bOpen) {
  if (!bOpen) {
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
    return TRUE;
  }
  if (m_fd >= 0) return FALSE;  // already open: the control's error
  const std::string path = DevicePath(m_nPort);
  m_fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (m_fd < 0) return FALSE;
  if (!ApplySettings()) {
    close(m_fd);
    m_fd = -1;
    return FALSE;
  }
  return TRUE;
}

BOOL CMSComm::SetInputMode(long nMode) {
  if (nMode != 0 && nMode != 1) return FALSE;
  m_nInputMode = nMode;
  return TRUE;
}

BOOL CMSComm::SetSettings(LPCTSTR lpszSettings) {
  if (!lpszSettings) return FALSE;
  // Blanks around the four fields are allowed: "9600, n , 8, 1".
  std::string fields[4];
  int n = 0;
  for (const char* c = lpszSettings; *c; c++) {
    if (*c == ',') {
      if (++n >= 4) return FALSE;
    } else if (!isspace(static_cast<unsigned char>(*c))) {
      fields[n] += char(tolower(static_cast<unsigned char>(*c)));
    }
  }
  if (n != 3) return FALSE;
  const long baud = atol(fields[0].c_str());
  const int data = atoi(fields[2].c_str());
  const std::string& stop = fields[3];
  if (!BaudConstant(baud) || fields[1].size() != 1 || !strchr("neo", fields[1][0]) || data < 5 || data > 8 ||
      (stop != "1" && stop != "2"))
    return FALSE;
  m_nBaud = baud;
  m_cParity = fields[1][0];
  m_nDataBits = data;
  m_nStopBits = atoi(stop.c_str());
  return GetPortOpen() ? ApplySettings() : TRUE;
}

BOOL CMSComm::SetRThreshold(short n) {
  if (n < 0) return FALSE;
  m_nRThreshold = n;
  return TRUE;
}

BOOL CMSComm::SetInputLen(short n) {
  if (n < 0) return FALSE;
  m_nInputLen = n;
  return TRUE;
}

BOOL CMSComm::SetHandshaking(long n) {
  if (n < 0 || n > 3) return FALSE;
  m_nHandshaking = n;
  return GetPortOpen() ? ApplySettings() : TRUE;
}

BOOL CMSComm::ApplySettings() {
  termios t{};
  if (tcgetattr(m_fd, &t) != 0) return FALSE;
  cfmakeraw(&t);
  cfsetispeed(&t, BaudConstant(m_nBaud));
  cfsetospeed(&t, BaudConstant(m_nBaud));
  t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cflag |= m_nDataBits == 5 ? CS5 : m_nDataBits == 6 ? CS6 : m_nDataBits == 7 ? CS7 : CS8;
  if (m_cParity == 'e') t.c_cflag |= PARENB;
  if (m_cParity == 'o') t.c_cflag |= PARENB | PARODD;
  if (m_nStopBits == 2) t.c_cflag |= CSTOPB;
  t.c_iflag &= ~(IXON | IXOFF | IXANY);
  if (m_nHandshaking & 1) t.c_iflag |= IXON | IXOFF;
  if (m_nHandshaking & 2) t.c_cflag |= CRTSCTS;
  return tcsetattr(m_fd, TCSANOW, &t) == 0;
}

BOOL CMSComm::SetOutput(const BYTE* pData, int nLen) {
  if (m_fd < 0 || nLen < 0 || (nLen && !pData)) return FALSE;
  int done = 0;
  while (done < nLen) {
    ssize_t w = write(m_fd, pData + done, nLen - done);
    if (w > 0) {
      done += int(w);
    } else if (w < 0 && errno == EAGAIN) {
      pollfd p{m_fd, POLLOUT, 0};
      if (poll(&p, 1, 1000) <= 0) return FALSE;  // the line does not drain
    } else if (!(w < 0 && errno == EINTR)) {
      return FALSE;
    }
  }
  return TRUE;
}

short CMSComm::GetInBufferCount() const {
  if (m_fd < 0) return 0;
  int n = 0;
  if (ioctl(m_fd, FIONREAD, &n) != 0) return 0;
  return short(n > 32767 ? 32767 : n);
}

std::vector<BYTE> CMSComm::GetInput() {
  std::vector<BYTE> out;
  if (m_fd < 0) return out;
  int want = GetInBufferCount();
  if (m_nInputLen > 0 && want > m_nInputLen) want = m_nInputLen;
  if (want <= 0) return out;
  out.resize(want);
  ssize_t r = read(m_fd, out.data(), want);
  out.resize(r > 0 ? size_t(r) : 0);
  return out;
}
