#include "FileTransNames.h"

#include <cstdio>
#include <cstring>

#include "GuidText.h"
#include "platform_internal.h"

std::string NewTransferID() {
  GUID g = {};
  CoCreateGuid(&g);
  char text[37];
  GuidToString(&g, text);
  return text;
}

std::string SafeOfferName(const char* szName, size_t nLength) {
  if (!szName) return {};
  std::string name(szName, strnlen(szName, nLength));
  size_t cut = name.find_last_of("\\/");
  if (cut != std::string::npos) name.erase(0, cut + 1);
  if (name.empty() || name == "." || name == "..") return {};
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F) return {};
  // Every byte part of a character of the code page.
  if (::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, name.data(), int(name.size()), nullptr, 0) <= 0) return {};
  return name;
}

std::string ShortenName(const std::string& name, size_t nMax) {
  if (name.size() <= nMax) return name;
  size_t dot = name.rfind('.');
  std::string ext = dot != std::string::npos && dot > 0 ? name.substr(dot) : std::string();
  if (ext.size() >= nMax) ext.clear();
  size_t keep = velmora::AcpFit(name.data(), name.size() - ext.size(), nMax - ext.size());
  return name.substr(0, keep) + ext;
}

std::string ReserveReceivePath(const char* szFolder, const std::string& name) {
  std::string folder = szFolder ? szFolder : "";
  if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '\\';
  if (name.empty() || folder.size() + 1 >= FILE_PATH_MAX) return {};
  const size_t room = FILE_PATH_MAX - folder.size();
  for (int n = 1; n < 1000; ++n) {
    std::string suffix = n == 1 ? std::string() : " (" + std::to_string(n) + ")";
    std::string base = ShortenName(name, room > suffix.size() ? room - suffix.size() : 0);
    size_t dot = base.rfind('.');
    if (dot == std::string::npos || dot == 0) dot = base.size();
    std::string candidate = folder + base.substr(0, dot) + suffix + base.substr(dot);
    if (base.empty() || candidate.size() > FILE_PATH_MAX) return {};
    HANDLE h = ::CreateFile(candidate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      ::CloseHandle(h);
      return candidate;
    }
    if (::GetLastError() != ERROR_FILE_EXISTS && ::GetLastError() != ERROR_ALREADY_EXISTS) return {};
  }
  return {};
}
