#include "MediaProtocol.h"

#include <cstring>

#include "StreamPacket.h"

int MdBuildHeader(BYTE* buf, WORD cmd, WORD result, WORD dataLen) {
  StoreLE16(buf, cmd);
  StoreLE32(buf + 2, DEVIDEV_CMD_VERSION);
  StoreLE16(buf + 6, result);
  StoreLE16(buf + 8, dataLen);
  return MD_HEADER_SIZE;
}

int MdBuildHello(BYTE* buf) {
  StoreLE16(buf, REQUEST_MD_HELLO);
  return 2;
}

int MdBuildLogin(BYTE* buf, WORD mediaID, DWORD loginValue) {
  MdBuildHeader(buf, REQUEST_MD_LOGIN, 0, 6);
  StoreLE16(buf + 10, mediaID);
  StoreLE32(buf + 12, loginValue);
  return 16;
}

int MdBuildStartRecv(BYTE* buf, bool video, WORD mediaID, DWORD requestValue) {
  MdBuildHeader(buf, video ? REQUEST_MD_START_RECV_VIDEO : REQUEST_MD_START_RECV_AUDIO, 0, 6);
  StoreLE16(buf + 10, mediaID);
  StoreLE32(buf + 12, requestValue);
  return 16;
}

int MdBuildStopRecv(BYTE* buf, bool video, WORD mediaID) {
  MdBuildHeader(buf, video ? REQUEST_MD_STOP_RECV_VIDEO : REQUEST_MD_STOP_RECV_AUDIO, 0, 2);
  StoreLE16(buf + 10, mediaID);
  return 12;
}

int MdBuildChangeVideoSize(BYTE* buf, WORD mediaID, int prevHeight, int newHeight) {
  MdBuildHeader(buf, REQUEST_MD_CHANGE_VIDEO_SIZE, 0, 6);
  StoreLE16(buf + 10, mediaID);
  StoreLE16(buf + 12, WORD(prevHeight));
  StoreLE16(buf + 14, newHeight > 225 ? 1 : 0);
  return 16;
}

int MdBuildPauseRecvVideo(BYTE* buf, WORD mediaID, bool pause) {
  MdBuildHeader(buf, REQUEST_MD_PAUSE_RECV_VIDEO, 0, 3);
  StoreLE16(buf + 10, mediaID);
  buf[12] = pause ? 1 : 0;
  return 13;
}

int MdBuildKeepAlive(BYTE* buf) { return MdBuildHeader(buf, REQUEST_MD_KEEPALIVE, 0, 0); }

int MdBuildTcpRelay(BYTE* buf, bool relay) {
  MdBuildHeader(buf, REQUEST_MD_TCP_RELAY, 0, 1);
  buf[10] = relay ? 1 : 0;
  return 11;
}

int MdBuildUdpData(BYTE* buf, const BYTE* pkt, int len) {
  if (!pkt || len <= 0 || len > MD_RELAY_MAX_PACKET) return 0;
  MdBuildHeader(buf, NOTIFY_MD_UDP_DATA, 0, WORD(len));
  std::memcpy(buf + MD_HEADER_SIZE, pkt, size_t(len));
  return MD_HEADER_SIZE + len;
}

int MdBuildLoginResponse(BYTE* buf, WORD result, const WORD* ports) {
  MdBuildHeader(buf, RESPONSE_MD_LOGIN, result, 128);
  std::memset(buf + 10, 0, 128);
  for (int i = 0; ports && i < MD_MAX_PORTS - 1 && ports[i]; ++i) StoreLE16(buf + 10 + 2 * i, ports[i]);
  return 138;
}

int MdBuildMediaIdResponse(BYTE* buf, WORD cmd, WORD result, WORD mediaID) {
  MdBuildHeader(buf, cmd, result, 2);
  StoreLE16(buf + 10, mediaID);
  return 12;
}

int MdBuildPlainResponse(BYTE* buf, WORD cmd, WORD result) { return MdBuildHeader(buf, cmd, result, 0); }

int MdBuildSizeResponse(BYTE* buf, WORD sizeType) {
  MdBuildHeader(buf, RESPONSE_MD_CHANGE_VIDEO_SIZE, 0, 6);
  std::memset(buf + 10, 0, 4);
  StoreLE16(buf + 14, sizeType);
  return 16;
}

int MdBuildRecvListNotify(BYTE* buf, WORD mediaID, bool audio) {
  MdBuildHeader(buf, NOTIFY_MD_RECV_LIST, 0, 7);
  StoreLE16(buf + 10, mediaID);
  buf[12] = audio ? 1 : 0;
  std::memset(buf + 13, 0, 4);
  return 17;
}

namespace {

bool ReadHeader(const BYTE* buf, int len, MdMessage* m) {
  if (!buf || len < MD_HEADER_SIZE) return false;
  m->wCmdID = LoadLE16(buf);
  m->nVersion = LoadLE32(buf + 2);
  m->wResult = LoadLE16(buf + 6);
  m->wDataLen = LoadLE16(buf + 8);
  return true;
}

MdParse ParseRelay(const BYTE* buf, int len, MdMessage* m) {
  if (len != MD_HEADER_SIZE + int(m->wDataLen)) return MdParse::BadRelay;
  m->pData = buf + MD_HEADER_SIZE;
  m->nDataLen = m->wDataLen;
  return MdParse::Ok;
}

}  // namespace

MdParse MdParseServerMessage(const BYTE* buf, int len, MdMessage* m) {
  *m = MdMessage{};
  if (!ReadHeader(buf, len, m)) return MdParse::Short;
  if (m->nVersion != DEVIDEV_CMD_VERSION) return MdParse::BadVersion;
  int need;
  switch (m->wCmdID) {
    case RESPONSE_MD_LOGIN: need = 138; break;
    case RESPONSE_MD_START_RECV_VIDEO:
    case RESPONSE_MD_START_SEND_VIDEO:
    case RESPONSE_MD_START_RECV_AUDIO: need = 12; break;
    case RESPONSE_MD_STOP_SEND_VIDEO:
    case RESPONSE_MD_START_SEND_AUDIO:
    case RESPONSE_MD_STOP_SEND_AUDIO:
    case RESPONSE_MD_KEEPALIVE: need = 10; break;
    case RESPONSE_MD_CHANGE_VIDEO_SIZE: need = 16; break;
    case NOTIFY_MD_RECV_LIST: need = 17; break;
    case NOTIFY_MD_UDP_DATA: return ParseRelay(buf, len, m);
    default: return MdParse::Unknown;
  }
  if (len != need) return MdParse::BadSize;
  switch (m->wCmdID) {
    case RESPONSE_MD_LOGIN:
      for (int i = 0; i < MD_MAX_PORTS - 1; ++i) {
        m->wPorts[i] = LoadLE16(buf + 10 + 2 * i);
        if (!m->wPorts[i]) break;
      }
      m->wPorts[MD_MAX_PORTS - 1] = 0;  // the list always ends, at most 63 ports
      break;
    case RESPONSE_MD_START_RECV_VIDEO:
    case RESPONSE_MD_START_RECV_AUDIO: m->wMediaID = LoadLE16(buf + 10); break;
    case RESPONSE_MD_CHANGE_VIDEO_SIZE: m->wSizeType = LoadLE16(buf + 14); break;
    case NOTIFY_MD_RECV_LIST:
      m->wMediaID = LoadLE16(buf + 10);
      m->bByte = buf[12];
      break;
    default: break;
  }
  return MdParse::Ok;
}

MdParse MdParseClientMessage(const BYTE* buf, int len, MdMessage* m) {
  *m = MdMessage{};
  if (buf && len == 2 && LoadLE16(buf) == REQUEST_MD_HELLO) {
    m->wCmdID = REQUEST_MD_HELLO;
    return MdParse::Ok;
  }
  if (!ReadHeader(buf, len, m)) return MdParse::Short;
  if (m->nVersion != DEVIDEV_CMD_VERSION) return MdParse::BadVersion;
  int need;
  switch (m->wCmdID) {
    case REQUEST_MD_LOGIN:
    case REQUEST_MD_START_RECV_VIDEO:
    case REQUEST_MD_START_RECV_AUDIO:
    case REQUEST_MD_CHANGE_VIDEO_SIZE: need = 16; break;
    case REQUEST_MD_STOP_RECV_VIDEO:
    case REQUEST_MD_STOP_RECV_AUDIO: need = 12; break;
    case REQUEST_MD_PAUSE_RECV_VIDEO: need = 13; break;
    case REQUEST_MD_KEEPALIVE: need = 10; break;
    case REQUEST_MD_TCP_RELAY: need = 11; break;
    case NOTIFY_MD_UDP_DATA: return ParseRelay(buf, len, m);
    default: return MdParse::Unknown;
  }
  if (len != need) return MdParse::BadSize;
  switch (m->wCmdID) {
    case REQUEST_MD_LOGIN:
    case REQUEST_MD_START_RECV_VIDEO:
    case REQUEST_MD_START_RECV_AUDIO:
      m->wMediaID = LoadLE16(buf + 10);
      m->dwValue = LoadLE32(buf + 12);
      break;
    case REQUEST_MD_CHANGE_VIDEO_SIZE:
      m->wMediaID = LoadLE16(buf + 10);
      m->wPrevHeight = LoadLE16(buf + 12);
      m->wSizeType = LoadLE16(buf + 14);
      break;
    case REQUEST_MD_STOP_RECV_VIDEO:
    case REQUEST_MD_STOP_RECV_AUDIO: m->wMediaID = LoadLE16(buf + 10); break;
    case REQUEST_MD_PAUSE_RECV_VIDEO:
      m->wMediaID = LoadLE16(buf + 10);
      m->bByte = buf[12];
      break;
    case REQUEST_MD_TCP_RELAY: m->bByte = buf[10]; break;
    default: break;
  }
  return MdParse::Ok;
}
