#include "SavedLogins.h"

#include <sys/stat.h>

#include <cstring>
#include <vector>

#include "Md5Base64.h"
#include "platform_internal.h"

namespace {
const char kDefaultPassKey[] = "zQ7#mW2!pL9$xR4^vT6&nB1*cY8@kD3";
static_assert(sizeof kDefaultPassKey == PASS_KEY_LEN);

CString ReadKey(const char* ini, const char* key, int index, int max) {
  CString name;
  name.Format("%s%d", key, index);
  std::vector<char> buf(size_t(max) + 1, 0);
  GetPrivateProfileString("LoginInfo", name, "", buf.data(), DWORD(buf.size()), ini);
  return CString(buf.data());
}

void WriteKey(const char* ini, const char* key, int index, const CString& value) {
  CString name;
  name.Format("%s%d", key, index);
  WritePrivateProfileString("LoginInfo", name, value, ini);
}
}  // namespace

void LoadPassKey(const char* ini, char key[PASS_KEY_LEN]) {
  char buf[PASS_KEY_LEN + 1] = {};
  GetPrivateProfileString("LoginInfo", "PassKey", kDefaultPassKey, buf, sizeof buf, ini);
  if (strlen(buf) != PASS_KEY_LEN - 1) memcpy(buf, kDefaultPassKey, PASS_KEY_LEN);
  memcpy(key, buf, PASS_KEY_LEN - 1);
  key[PASS_KEY_LEN - 1] = '\0';
}

BOOL ScramblePasswordWith(char* buffer, int length, const char key[PASS_KEY_LEN]) {
  if (length > PASS_KEY_LEN) return FALSE;
  for (int i = 0; i < length; ++i) buffer[i] = char(buffer[i] ^ key[i]);
  return TRUE;
}

CString EncodeSavedPassword(const CString& password, const char key[PASS_KEY_LEN]) {
  int n = password.GetLength();
  if (n == 0) return CString();
  std::vector<char> block(size_t(n) + 1, 0);
  memcpy(block.data(), (LPCSTR)password, size_t(n));
  ScramblePasswordWith(block.data(), n, key);
  std::vector<char> out(size_t(n) * 2 + 16, 0);
  CBase64 b64;
  b64.Encode(reinterpret_cast<const BYTE*>(block.data()), WORD(n + 1), out.data(), TRUE);
  memset(block.data(), 0, block.size());
  CString r(out.data());
  memset(out.data(), 0, out.size());
  return r;
}

CString DecodeSavedPassword(const char* text, const char key[PASS_KEY_LEN]) {
  size_t len = strlen(text);
  if (len == 0 || len > 4000) return CString();
  std::vector<BYTE> block(len, 0);
  CBase64 b64;
  int got = b64.Decode(text, WORD(len), block.data());
  // The block is the scrambled bytes and one zero byte.
  int n = got > 0 && block[size_t(got) - 1] == 0 ? got - 1 : got;
  if (n <= 0) return CString();
  ScramblePasswordWith(reinterpret_cast<char*>(block.data()), n, key);
  // A zero after unscrambling can only be damage: the password ends there.
  CString r(reinterpret_cast<const char*>(block.data()),
            int(strnlen(reinterpret_cast<char*>(block.data()), size_t(n))));
  memset(block.data(), 0, block.size());
  return r;
}

int ReadSavedLogins(const char* ini, SavedLogin out[SAVED_LOGIN_MAX]) {
  int n = int(GetPrivateProfileInt("LoginInfo", "serverNum", 0, ini));
  if (n > SAVED_LOGIN_MAX) n = SAVED_LOGIN_MAX;
  if (n < 0) n = 0;
  for (int i = 0; i < n; ++i) {
    out[i].server = ReadKey(ini, "ServerIp", i, 255);
    out[i].user = ReadKey(ini, "UserName", i, 67);
    out[i].pass = ReadKey(ini, "UserPass", i, 63);
  }
  return n;
}

BOOL ReadFirstSavedLogin(const char* ini, FirstSavedLogin& out) {
  SavedLogin saved[SAVED_LOGIN_MAX];
  if (ReadSavedLogins(ini, saved) < 1) return FALSE;
  char key[PASS_KEY_LEN];
  LoadPassKey(ini, key);
  CString server = saved[0].server;
  if (server.Find(':') >= 0) server = server.Left(server.Find(':'));
  out.address = server;
  out.user = saved[0].user;
  out.password = DecodeSavedPassword(saved[0].pass, key);
  return TRUE;
}

void StoreSavedLogin(const char* ini, const SavedLogin& entry, BOOL savePass, BOOL autoLogin) {
  SavedLogin old[SAVED_LOGIN_MAX];
  int n = ReadSavedLogins(ini, old);
  std::vector<const SavedLogin*> list{&entry};
  for (int i = 0; i < n && list.size() < SAVED_LOGIN_MAX; ++i)
    if (old[i].server != entry.server) list.push_back(&old[i]);
  CString v;
  v.Format("%d", autoLogin ? 1 : 0);
  WritePrivateProfileString("LoginInfo", "AutoLogin", v, ini);
  for (size_t i = 0; i < list.size(); ++i) {
    WriteKey(ini, "ServerIp", int(i), list[i]->server);
    WriteKey(ini, "UserName", int(i), list[i]->user);
    WriteKey(ini, "UserPass", int(i), list[i]->pass);
  }
  v.Format("%d", int(list.size()));
  WritePrivateProfileString("LoginInfo", "serverNum", v, ini);
  v.Format("%d", savePass ? 1 : 0);
  WritePrivateProfileString("LoginInfo", "SavePass", v, ini);
  MakeOwnerOnly(ini);
}

void MakeOwnerOnly(const char* winPath) {
  std::string p = velmora::MapPath(winPath);
  chmod(p.c_str(), S_IRUSR | S_IWUSR);
  // Every later save of it stays owner-only from its first byte.
  velmora::MarkPrivateFile(winPath);
}
